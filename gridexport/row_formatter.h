// What formats the record rows a writer queues (see TRowQueue).
#pragma once

#include "platform/strings.h"

class TRowFormatter {
public:
    // A queued row's text. Runs on several threads at once, so it must only
    // read the row and settings that do not change during the walk.
    virtual void FormatRow(const char* row, int depth, TCharBuffer& out) const = 0;

protected:
    ~TRowFormatter() = default;
};
