#include "timeline/Sequencer.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace quorvane {

Sequencer::~Sequencer() { teardown(); }

void Sequencer::registerFactory(std::unique_ptr<EffectFactory> factory) {
    const std::int32_t type = factory->typeId();
    factories[type] = std::move(factory);
}

void Sequencer::adoptShared(std::unique_ptr<SharedResources> resources) {
    shared = std::move(resources);
}

void Sequencer::build(std::int32_t count, const TimelineEntry* rows) {
    script = rows;
    rowCount = count;
    rowStates = std::make_unique<RowState[]>(static_cast<std::size_t>(count));
    activeRows.clear();
    activeRows.reserve(static_cast<std::size_t>(count));
    std::map<std::pair<std::int32_t, std::int32_t>, Effect*> byInstance;
    for (std::int32_t i = 0; i < count; ++i) {
        const TimelineEntry& row = rows[i];
        RowState& rs = rowStates[i];
        const auto key = std::make_pair(row.type, row.instance);
        if (const auto known = byInstance.find(key); known != byInstance.end()) {
            rs.effect = known->second;
        } else {
            auto found = factories.find(row.type);
            if (found == factories.end()) {
                throw std::runtime_error("timeline row " + std::to_string(i) + ": no effect type " +
                                         std::to_string(row.type));
            }
            std::unique_ptr<Effect> effect = found->second->create(row.argument);
            rs.effect = effect.get();
            byInstance.emplace(key, rs.effect);
            if (effect) instances.push_back(std::move(effect));
        }
        rs.state.value = row.from;
        rs.state.previousValue = row.from;
        rs.state.time = row.start;
        rs.state.previousTime = row.start;
        rs.state.frameCount = 0;
        rs.state.settings = row.settings;
        rs.state.entry = &row;
    }
}

void Sequencer::update(double t) {
    activeRows.clear();
    for (std::int32_t i = 0; i < rowCount; ++i) {
        if (script[i].start <= t && t < script[i].end) activeRows.push_back(i);
    }
    // Insertion sort: stable, descending by layer, and no allocation per frame.
    for (std::size_t i = 1; i < activeRows.size(); ++i) {
        const std::int32_t row = activeRows[i];
        std::size_t j = i;
        while (j > 0 && script[activeRows[j - 1]].layer < script[row].layer) {
            activeRows[j] = activeRows[j - 1];
            --j;
        }
        activeRows[j] = row;
    }
    for (const std::int32_t i : activeRows) {
        const TimelineEntry& r = script[i];
        RowState& rs = rowStates[i];
        if (!rs.effect) continue;  // its effect could not be created
        EffectState& s = rs.state;
        s.settings = r.settings;
        s.previousValue = s.value;
        s.previousTime = s.time;
        s.value = ((r.to - r.from) * (t - r.start)) / (r.end - r.start) + r.from;
        s.time = t;
        rs.effect->render(s);
        s.frameCount += 1;
    }
}

void Sequencer::teardown() {
    // In order: an instance may hold on to what the factories and the shared resources made.
    for (auto& effect : instances) effect.reset();
    instances.clear();
    for (auto& entry : factories) entry.second.reset();  // ascending type
    factories.clear();
    shared.reset();
    activeRows.clear();
    rowStates.reset();
    rowCount = 0;
}

}  // namespace quorvane
