#pragma once
// The overlay matrix: a grid of graphs, each drawing every population of the
// overlay over the others in the population's colour. A graph row names its
// x and y parameters by descriptor (an empty y is a histogram).
#include "Platform/PowerPlant/LPane.h"
#include "SClass/Strings/SStringTable.h"

#include <vector>

class FAnalysisNode;
class FSample;

class FMultiGraphOverlay : public LPane {
public:
    enum { class_ID = 'MGOv' };
    explicit FMultiGraphOverlay(LStream* inStream);
    explicit FMultiGraphOverlay(const SPaneInfo& inInfo);

    void SetSample(FSample* sample) { fSample = sample; }
    FSample* GetSample() const { return fSample; }

    // ---- graphs ----
    void RemoveAllGraphs();
    void AddGraphic(const SString& x, const SString& y);
    const SStringTable& GetGraphTable() const { return fGraphs; }
    SInt32 CountGraphs() const { return fGraphs.GetNRows(); }
    void SetGraphType(UInt32 type) { fGraphType = type; }
    UInt32 GetGraphType() const { return fGraphType; }

    // ---- populations (1-based, as the list's rows + 1) ----
    SInt32 CountPopulations() const { return SInt32(fPopulations.size()); }
    void InsertPopulation(SInt32 index, FAnalysisNode* node, const RGBColor& color);
    RGBColor GetPopulationColor(SInt32 index) const;
    FAnalysisNode* GetPopulationNode(SInt32 index) const;
    void ForgetNode(FAnalysisNode* node);

    void SetBackgroundColor(const RGBColor& color) { fBackground = color; }
    const RGBColor& GetBackgroundColor() const { return fBackground; }
    void SetPercentOfDots(SInt32 percent) { fPercentOfDots = percent; }
    SInt32 GetPercentOfDots() const { return fPercentOfDots; }

    // The events (indices) of population index, through its gates; all
    // events for a sample node; none for a population that has gone.
    void PopulationEvents(SInt32 index, std::vector<SInt32>& out) const;

    // The grid's cell of graph i within the local frame.
    Rect GraphCell(SInt32 i) const;

protected:
    void DrawSelf() override;

private:
    struct Population {
        FAnalysisNode* node;
        RGBColor color;
    };
    void DrawGraph(SInt32 i, const Rect& cell, const std::vector<std::vector<SInt32>>& members);

    FSample* fSample = nullptr;
    SStringTable fGraphs;
    std::vector<Population> fPopulations;
    RGBColor fBackground = {0, 0, 0};
    SInt32 fPercentOfDots = 100;
    UInt32 fGraphType = 1;
};
