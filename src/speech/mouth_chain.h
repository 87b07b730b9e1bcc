#pragma once

#include "speech/caption.h"
#include "speech/lipsync_plan.h"

#include <QElapsedTimer>

#include <vector>

// One segment's mouth animation, held by its own timers until its last step has run.
struct MouthChain
{
    LipsyncPlan plan;
    Caption caption; // the bubble's lines at each step
    qsizetype shown_line = -1; // the first line the bubble shows now
    std::vector<qint64> deadlines_ms; // when each step starts, and the end of the last
    QElapsedTimer clock; // started with the first step
    quint64 generation = 0; // which chain is the newest
    // When each step and the reset actually ran, on the chain's clock: how well it kept time.
    std::vector<qint64> fired_ms;
};
