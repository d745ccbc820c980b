#pragma once
// The state of one t-SNE window's run loop. The loop (tSNEDialog.cpp) owns it;
// the drawing of the embedding (tSNEDisplay) and the runs read from a text
// file (tSNEBatch) work on it at the points the loop calls them.
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"

class FPopulationNode;
class FSample;
class FStDialogEditor;
class GParameter;
class LEditField;
class LPushButton;
class LStdCheckBox;
class PicList;
class SCaption;
class SDecimalNumberField;
class SPicture;
class SPopupMenu;
class StGetFullMask;
class TSNE;

// Run states of the loop.
enum : SInt32 {
    ktSNEIdle = 0,      // no run yet, or after Reset
    ktSNEStarting = 1,  // the next pass sets a run up
    ktSNERunning = 2,   // each pass performs one iteration
    ktSNEPaused = 3,    // run kept, no iterations
    ktSNEFinished = 4   // the iteration count was reached
};

// Items of the start-layout menu 'Init'; pairs of existing PCA or LDA
// parameters follow from ktSNEInitFirstPair in the order they were found.
enum : SInt32 {
    ktSNEInitDeterministic = 1,
    ktSNEInitPrincipal = 2,
    ktSNEInitRandom = 3,
    ktSNEInitSpecified = 4,
    ktSNEInitFirstPair = 5
};

// Items of the graph-type menu 'GTyp'.
enum : SInt32 {
    ktSNESmallDots = 1,
    ktSNELargeDots = 2,
    ktSNESmallPseudo = 3,
    ktSNELargePseudo = 4,
    ktSNESmoothedPseudo = 5
};

constexpr SInt32 ktSNEMaxOverlays = 6;
constexpr ResIDT ktSNETextTraits = 400;

// The window's settings as the loop last read them from the fields (a batch
// row writes its values both into the fields and here).
struct tSNESettings {
    SString parmBase{"P"};
    SInt32 maxIter = 1000;
    double theta = 0.5;
    double perplexity = 40.0;
    SInt32 randSeed = 0;
    float lieIter = 200.0f;
    float lieFactor = 12.0f;
    float momIter = 200.0f;
    float momStart = 0.5f;
    float momFinal = 0.8f;
    float eta = 200.0f;
    SInt32 iterUpdate = 5;  // at least 1
    bool makeMovie = true;
    bool annoMovie = true;
    bool fullLegend = false;
    SInt32 initItem = ktSNEInitPrincipal;
    bool randUnstained = false;
    float randThreshold = 100.0f;
};

// The panes of layout 440, looked up once when the window opens.
struct tSNEPanes {
    SCaption* seedUsed = nullptr;         // 'SdUs'
    SCaption* enterSeedCap = nullptr;     // 'sdCp'
    SCaption* errMsg = nullptr;           // 'ErrM'
    LStdCheckBox* makeMovie = nullptr;    // 'Movi'
    LStdCheckBox* annoMovie = nullptr;    // 'Anno'
    LStdCheckBox* fullLegend = nullptr;   // 'WSet'
    LPushButton* saveMovie = nullptr;     // 'SMov'
    LPushButton* deleteButton = nullptr;  // 'Dele'
    LPushButton* startButton = nullptr;   // 'Star'
    LPushButton* closeButton = nullptr;   // 'Clos'
    LPushButton* pauseButton = nullptr;   // 'Paus'
    LPushButton* resetButton = nullptr;   // 'Rese'
    LPushButton* continueButton = nullptr;  // 'Cont'
    LEditField* parmBase = nullptr;       // 'PNam'
    LEditField* maxIter = nullptr;        // 'MaxI'
    SDecimalNumberField* theta = nullptr;       // 'Thet'
    SDecimalNumberField* perplexity = nullptr;  // 'Perp'
    LEditField* randSeed = nullptr;             // 'RSee'
    SDecimalNumberField* lieIter = nullptr;     // 'LieI'
    SDecimalNumberField* lieFactor = nullptr;   // 'LieF'
    SDecimalNumberField* momIter = nullptr;     // 'MomI'
    SDecimalNumberField* momStart = nullptr;    // 'MomS'
    SDecimalNumberField* momFinal = nullptr;    // 'MomF'
    SDecimalNumberField* eta = nullptr;         // 'EtaV'
    SDecimalNumberField* iterUpdate = nullptr;  // 'ItUp'
    LStdCheckBox* randUnstained = nullptr;      // 'RndU'
    SDecimalNumberField* randThreshold = nullptr;  // 'RndV'
    SPicture* picture = nullptr;   // 'Disp'
    SPicture* legend = nullptr;    // 'Lege'
    SCaption* iterations = nullptr;  // 'ItNm'
    SPopupMenu* initMenu = nullptr;     // 'Init'
    SPopupMenu* parmsMenu = nullptr;    // 'Parm'
    SPopupMenu* graphMenu = nullptr;    // 'GTyp'
    SPopupMenu* overlayMenu = nullptr;  // 'Over'
};

// Runs driven from a text file.
struct tSNEBatchState {
    bool active = false;
    SInt32 row = 1;         // the current row of the table (row 0 is the header)
    SStringTable table;     // the file's cells
    FSSpec output{};        // chosen at the start; its folder receives the movies
    // The movie group in progress: each finished run's movie and its grid cell.
    TSArray<PicList*> movies;
    TSArray<SInt32> columns;
    TSArray<SInt32> rows;
};

struct tSNERun {
    FStDialogEditor* dialog = nullptr;
    tSNEPanes ui;

    // The run's population (a batch may move it to a sibling), its sample,
    // full mask, event count and whether its gate down-samples.
    FPopulationNode* node = nullptr;
    FSample* sample = nullptr;
    StGetFullMask* fullMask = nullptr;  // held by the tool for its lifetime
    SInt32 mask = -1;
    SInt32 count = 0;
    bool downSample = false;

    tSNESettings settings;
    SInt32 state = ktSNEIdle;
    SInt32 counter = 0;    // -1 while starting
    SInt32 lastShown = 0;  // the counter 'ItNm' shows

    SStringArray selected;      // chosen parameter names, in order
    SStringArray overlayPaths;  // at most ktSNEMaxOverlays population paths
    SStringArray legendLabels;  // one per population: the run's, then the overlays
    SString lastBase;           // the base name as last read
    bool parmsExist = false;    // t-SNE parameters of lastBase exist

    TSNE* engine = nullptr;  // owned; at most one
    TSArray<float> Y;        // N x 2, points in event order
    TSArray<GParameter*> outParms;  // the two output parameters, owned by the sample
    SStringArray outNames;

    SStringArray pairBases;       // existing PCA/LDA pairs ...
    SStringArray pairFirstNames;  // ... and the first parameter name of each

    bool runStarted = false;
    bool redraw = false;
    bool legendDirty = true;
    bool refresh = false;
    SInt32 graphType = ktSNELargeDots;  // the 'GTyp' item last read

    Rect dispFrame{};    // frame of 'Disp', taken once at opening
    Rect legendFrame{};  // frame of 'Lege', taken once at opening

    SInt32 startupMs = 0;     // time the last set-up took
    UInt64 clockStartUs = 0;  // Microseconds() when the clock last started

    PicList* movie = nullptr;  // owned; frames of the current run
    Rect movieFrame{};         // fixed by the movie's first frame

    tSNEBatchState batch;
};
