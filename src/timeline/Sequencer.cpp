#include "timeline/Sequencer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "math/Random.h"
#include "timeline/TimeGrid.h"

namespace quorvane {

namespace {
// Two seconds of simulated time between kept states: a seek back replays at most that much.
constexpr std::int64_t snapshotInterval = 2 * simulationRate;
}  // namespace

Sequencer::~Sequencer() { teardown(); }

void Sequencer::registerFactory(std::unique_ptr<EffectFactory> factory) {
    const EffectType type = factory->typeId();
    factories[type] = std::move(factory);
}

void Sequencer::adoptShared(std::unique_ptr<SharedResources> resources) {
    sharedResources = std::move(resources);
}

void Sequencer::build(std::int32_t count, const TimelineEntry* rows) {
    beginBuild(count, rows);
    while (!buildStep()) {
    }
}

void Sequencer::beginBuild(std::int32_t count, const TimelineEntry* rows) {
    settle();
    holding = false;
    script = rows;
    rowCount = count;
    rowStates = std::make_unique<RowState[]>(static_cast<std::size_t>(count));
    activeRows.clear();
    activeRows.reserve(static_cast<std::size_t>(count));
    steppingRows.reserve(static_cast<std::size_t>(count));
    aheadRows.reserve(static_cast<std::size_t>(count));
    rowsBuilt = 0;
    builtInstances.clear();
}

bool Sequencer::buildStep() {
    if (rowsBuilt > rowCount) return true;
    if (rowsBuilt < rowCount) {
        const std::int32_t i = rowsBuilt;
        const TimelineEntry& row = script[i];
        RowState& rs = rowStates[i];
        const auto key = std::make_pair(row.type, row.instance);
        if (const auto known = builtInstances.find(key); known != builtInstances.end()) {
            rs.effect = known->second;
        } else {
            auto found = factories.find(row.type);
            if (found == factories.end()) {
                throw std::runtime_error("timeline row " + std::to_string(i) + ": no effect type " +
                                         std::to_string(typeNumber(row.type)));
            }
            std::unique_ptr<Effect> effect = found->second->create(row);
            rs.effect = effect.get();
            builtInstances.emplace(key, rs.effect);
            if (effect) {
                if (effect->simulates()) simulations.push_back(effect.get());
                instances.push_back(std::move(effect));
            }
        }
        rs.state.entry = &row;
        if (++rowsBuilt < rowCount) return false;
    }
    rowsBuilt = rowCount + 1;
    builtInstances.clear();
    resetRowStates();
    // Building drew from the shared random sequence; a seek to 0 comes back to this point.
    gridPoint = -1;
    steppedSinceSnapshot.assign(simulations.size(), true);
    held.reserve(simulations.size());
    snapshots.clear();
    saveSnapshot();
    return true;
}

void Sequencer::resetRowStates() {
    for (std::int32_t i = 0; i < rowCount; ++i) {
        const TimelineEntry& row = script[i];
        EffectState& s = rowStates[i].state;
        s.value = row.from;
        s.previousValue = row.from;
        s.time = row.start;
        s.previousTime = row.start;
        s.frameCount = 0;
        s.settings = row.settings;
        s.entry = &row;
    }
}

void Sequencer::collectActive(double t, std::vector<std::int32_t>& rows) const {
    rows.clear();
    for (std::int32_t i = 0; i < rowCount; ++i) {
        if (script[i].start <= t && t < script[i].end) rows.push_back(i);
    }
    // Insertion sort: stable, descending by layer, and no allocation per frame.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::int32_t row = rows[i];
        std::size_t j = i;
        while (j > 0 && script[rows[j - 1]].layer < script[row].layer) {
            rows[j] = rows[j - 1];
            --j;
        }
        rows[j] = row;
    }
}

namespace {

// Row r's state `s` moved on to a frame at t: its value on the ramp from `from` at its start
// to `to` at its end, the last frame's value and time kept as the previous ones.
void moveOn(EffectState& s, const TimelineEntry& r, double t) {
    s.settings = r.settings;
    s.previousValue = s.value;
    s.previousTime = s.time;
    s.value = ((r.to - r.from) * (t - r.start)) / (r.end - r.start) + r.from;
    s.time = t;
}

}  // namespace

void Sequencer::advanceRow(std::int32_t i, double t) { moveOn(rowStates[i].state, script[i], t); }

void Sequencer::stepBefore(double t, bool ahead) {
    if (simulations.empty()) return;
    while (gridTime(gridPoint + 1) < t) {
        const std::int64_t g = ++gridPoint;
        const double now = gridTime(g);
        const double before = gridTime(g - 1);
        collectActive(now, steppingRows);
        for (const std::int32_t i : steppingRows) {
            Effect* effect = rowStates[i].effect;
            if (!effect || !effect->simulates()) continue;
            const TimelineEntry& r = script[i];
            // The step of a 60 fps run's frame: from the previous frame, or from the row's
            // start on its first.
            EffectState s = rowStates[i].state;
            s.settings = r.settings;
            s.time = now;
            s.previousTime = before >= r.start ? before : r.start;
            s.previousValue =
                ((r.to - r.from) * (s.previousTime - r.start)) / (r.end - r.start) + r.from;
            s.value = ((r.to - r.from) * (now - r.start)) / (r.end - r.start) + r.from;
            if (ahead && std::find(held.begin(), held.end(), effect) == held.end()) {
                effect->holdSimulation();
                held.push_back(effect);
            }
            effect->step(s, g);
            const auto k = static_cast<std::size_t>(
                std::find(simulations.begin(), simulations.end(), effect) - simulations.begin());
            if (k < steppedSinceSnapshot.size()) steppedSinceSnapshot[k] = true;
        }
        if ((g + 1) % snapshotInterval == 0) saveSnapshot();
    }
}

void Sequencer::saveSnapshot() {
    auto at = std::lower_bound(snapshots.begin(), snapshots.end(), gridPoint,
                               [](const Snapshot& s, std::int64_t g) { return s.gridPoint < g; });
    if (at != snapshots.end() && at->gridPoint == gridPoint) {
        // Kept on an earlier pass: the simulations stand exactly there again.
        steppedSinceSnapshot.assign(simulations.size(), false);
        return;
    }
    Snapshot snapshot{gridPoint, sharedRandom().getState(), {}};
    snapshot.simulations.reserve(simulations.size());
    // A simulation that has not moved since the snapshot before shares that one's state.
    const Snapshot* before = at != snapshots.begin() ? &*(at - 1) : nullptr;
    for (std::size_t k = 0; k < simulations.size(); ++k) {
        if (before && !steppedSinceSnapshot[k]) {
            snapshot.simulations.push_back(before->simulations[k]);
        } else {
            snapshot.simulations.push_back(simulations[k]->saveSimulation());
        }
        steppedSinceSnapshot[k] = false;
    }
    snapshots.insert(at, std::move(snapshot));
}

void Sequencer::restoreSnapshot(const Snapshot& snapshot) {
    for (std::size_t k = 0; k < simulations.size(); ++k) {
        if (snapshot.simulations[k]) simulations[k]->restoreSimulation(*snapshot.simulations[k]);
        steppedSinceSnapshot[k] = false;
    }
    sharedRandom().setState(snapshot.random);
    gridPoint = snapshot.gridPoint;
}

void Sequencer::stepAhead(double t) {
    if (!holding) {
        holding = true;
        heldGridPoint = gridPoint;
        heldRandom = sharedRandom().getState();
        heldStepped = steppedSinceSnapshot;
        held.clear();
    }
    stepBefore(t, true);
}

void Sequencer::settle() const {
    if (aheadSteps) aheadSteps->wait();
}

void Sequencer::takeBackStepsFrom(double t) {
    if (!holding) return;
    holding = false;
    // The steps taken ahead all belong before t: the frame keeps them.
    if (gridPoint <= heldGridPoint || gridTime(gridPoint) < t) return;
    for (Effect* effect : held) effect->restoreHeldSimulation();
    sharedRandom().setState(heldRandom);
    gridPoint = heldGridPoint;
    steppedSinceSnapshot = heldStepped;
}

std::int64_t Sequencer::getGridPoint() const {
    settle();
    return gridPoint;
}

std::size_t Sequencer::snapshotCount() const {
    settle();
    return snapshots.size();
}

void Sequencer::update(double t) {
    settle();
    takeBackStepsFrom(t);
    stepBefore(t);
    collectActive(t, activeRows);
    for (const std::int32_t i : activeRows) {
        RowState& rs = rowStates[i];
        if (!rs.effect) continue;  // its effect could not be created
        advanceRow(i, t);
        rs.effect->render(rs.state);
        rs.state.frameCount += 1;
    }
}

bool Sequencer::workAhead(double t) {
    settle();
    for (const auto& instance : instances) instance->dropWorkAhead();
    collectActive(t, aheadRows);
    bool simulating = false;
    for (const std::int32_t i : aheadRows) {
        const RowState& rs = rowStates[i];
        if (!rs.effect) continue;
        // The state advanceRow will give the row at t.
        EffectState s = rs.state;
        moveOn(s, script[i], t);
        rs.effect->workAhead(s);
        simulating = simulating || rs.effect->simulates();
    }
    if (!simulating || !(gridTime(gridPoint + 1) < t) || !AheadThread::available()) return false;
    if (!aheadSteps)
        aheadSteps = std::make_unique<AheadThread>([this](double at) { stepAhead(at); });
    return aheadSteps->start(t);
}

void Sequencer::seek(double t, double fps) {
    settle();
    // Steps taken ahead are the run's own: the seek goes on from them, or back past them.
    holding = false;
    if (!rowStates) return;
    if (!(fps > 0.0)) fps = simulationRate;
    // Frames 0 .. n - 1 of the run come before t; the last of them is the one t follows.
    const std::int64_t n = runFramesBefore(t, fps);
    const double previous = n > 0 ? runFrameTime(n - 1, fps) : 0.0;
    // The grid steps that frame draws after: every one before it.
    const std::int64_t target = n > 0 ? gridPointBefore(previous) : -1;

    // Start from the current simulation when it lies at or before the target, else from the
    // last snapshot before it (strictly before, so the target's own step runs again and the
    // simulations know the state before it).
    if (gridPoint > target) {
        auto at =
            std::lower_bound(snapshots.begin(), snapshots.end(), target,
                             [](const Snapshot& s, std::int64_t g) { return s.gridPoint < g; });
        if (at != snapshots.begin()) --at;
        restoreSnapshot(*at);
    }

    resetRowStates();
    // The frames before the last one only move the rows' bookkeeping on.
    for (std::int64_t j = 0; j + 1 < n; ++j) {
        const double tj = runFrameTime(j, fps);
        for (std::int32_t i = 0; i < rowCount; ++i) {
            if (!(script[i].start <= tj && tj < script[i].end) || !rowStates[i].effect) continue;
            advanceRow(i, tj);
            rowStates[i].state.frameCount += 1;
        }
    }
    if (n == 0) return;
    // The last one is passed over as a frame: the simulations step up to it and the effects
    // keep what the frame at t takes from it.
    stepBefore(previous);
    collectActive(previous, activeRows);
    for (const std::int32_t i : activeRows) {
        RowState& rs = rowStates[i];
        if (!rs.effect) continue;
        advanceRow(i, previous);
        rs.effect->skip(rs.state);
        rs.state.frameCount += 1;
    }
}

void Sequencer::teardown() {
    aheadSteps.reset();
    holding = false;
    held.clear();
    // Kept states go first: they may belong to the instances' simulations.
    snapshots.clear();
    simulations.clear();
    steppedSinceSnapshot.clear();
    gridPoint = -1;
    // In order: an instance may hold on to what the factories and the shared resources made.
    for (auto& effect : instances) effect.reset();
    instances.clear();
    for (auto& entry : factories) entry.second.reset();  // ascending type
    factories.clear();
    sharedResources.reset();
    activeRows.clear();
    rowStates.reset();
    rowCount = 0;
    rowsBuilt = 0;
    builtInstances.clear();
}

}  // namespace quorvane
