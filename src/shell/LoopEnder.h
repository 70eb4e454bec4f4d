#pragma once

// Ends the loops that run below the main one (the list of
// platform/NestedLoops.h): the innermost first, the one around it once the
// inner one has returned, until none is left. What opens meanwhile (a
// choice made as a menu went) is ended as well.

#include <wx/timer.h>

class LoopEnder : private wxTimer
{
public:
    LoopEnder() = default;
    ~LoopEnder() override { Stop(); }
    LoopEnder(const LoopEnder&) = delete;
    LoopEnder& operator=(const LoopEnder&) = delete;

    // Ends what it can now and goes on until no loop is left.
    void Start();
    void Stop() { wxTimer::Stop(); }
    bool Ending() const { return IsRunning(); }

private:
    void Notify() override;
    // False once no loop is left.
    static bool EndNext();
};
