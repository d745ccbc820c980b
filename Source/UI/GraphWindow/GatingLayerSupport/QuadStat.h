#pragma once
// QuadStat: the share of the displayed population in each quadrant around a
// centre, answered quickly while the mouse moves over a graph. It keeps a
// coarse 256 x 256 histogram of the population (rebuilt only when the pane,
// the parameters or the event count change) as position-ordered bins and
// two marginal histograms, and computes for a new centre only after the
// centre has rested 10 ticks, unless forced.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"

class GatePane;
class GHistogram;
class GParameter;
struct Bin;

// Quadrants by their place on the plot (Y up): 1 lower-left, 2 lower-right,
// 3 upper-left, 4 upper-right.
class QuadStat {
public:
    static constexpr SInt16 kQuadStatResolution = 256;
    static constexpr UInt32 kQuadStatRestTicks = 10;

    QuadStat();
    virtual ~QuadStat();
    QuadStat(const QuadStat&) = delete;
    QuadStat& operator=(const QuadStat&) = delete;

    // Brings the values up to date for the pane's population and a centre
    // in bins (v the Y bin, h the X bin). A population without events or a
    // histogram that cannot be built leaves the values invalid.
    virtual void SetHistogram(GatePane* pane, Point centre, unsigned char force);
    // The percentage of quadrant 1 to 4; -1 while there is none (not valid,
    // computing, or a quadrant a one-parameter graph does not have).
    virtual float GetQuadValue(SInt16 quadrant);
    virtual void Init();
    virtual void DeleteHistogram();

    // A pane that goes away: what was built for it is dropped, so that a
    // later pane at the same address builds afresh.
    void ForgetPane(GatePane* pane);

    bool IsValid() const { return fValid != 0; }
    SInt32 GetTotal() const { return fTotal; }

private:
    bool Rebuild(GatePane* pane, const TSArray<GParameter*>& parms);
    void ComputeValues();

    TSArray<GParameter*> fParms;
    GatePane* fPane = nullptr;
    Point fCentre{0, 0};
    UInt32 fTick = 0;
    UInt8 fValid = 0;
    Bin* fBins = nullptr;
    GHistogram* fXHist = nullptr;
    GHistogram* fYHist = nullptr;
    SInt32 fBinCount = 0;
    float fValues[4] = {0, 0, 0, 0};
    SInt32 fTotal = 0;
    SInt16 fResolution = 0;
    UInt8 fBusy = 0;
};

// The one calculator of the application (made at start-up, null before).
extern QuadStat* gQuadStat;
