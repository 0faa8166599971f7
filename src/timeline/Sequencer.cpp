#include "timeline/Sequencer.h"

#include <stdexcept>
#include <string>

namespace quorvane {

Sequencer::~Sequencer() {
    // Effects still alive here were never torn down; free their memory all the same.
    if (rowStates) teardown();
}

void Sequencer::registerFactory(EffectFactory* factory) { factories[factory->typeId()] = factory; }

void Sequencer::build(std::int32_t count, const TimelineEntry* rows) {
    script = rows;
    rowCount = count;
    rowStates = std::make_unique<RowState[]>(static_cast<std::size_t>(count));
    activeRows.clear();
    activeRows.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const TimelineEntry& row = rows[i];
        RowState& rs = rowStates[i];
        std::int32_t shared = -1;
        for (std::int32_t j = 0; j < i; ++j) {
            if (rows[j].type == row.type && rows[j].instance == row.instance) {
                shared = j;
                break;
            }
        }
        if (shared >= 0) {
            rs.effect = rowStates[shared].effect;
        } else {
            auto found = factories.find(row.type);
            if (found == factories.end()) {
                throw std::runtime_error("timeline row " + std::to_string(i) + ": no effect type " +
                                         std::to_string(row.type));
            }
            found->second->loadShared();
            rs.effect = found->second->create(row.argument);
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
    for (std::int32_t i = 0; i < rowCount; ++i) {
        Effect* effect = rowStates[i].effect;
        if (!effect) continue;
        bool seen = false;
        for (std::int32_t j = 0; j < i && !seen; ++j) seen = rowStates[j].effect == effect;
        if (!seen) delete effect;
    }
    for (auto& [type, factory] : factories) factory->freeShared();
    activeRows.clear();
    factories.clear();
    rowStates.reset();
    rowCount = 0;
}

}  // namespace quorvane
