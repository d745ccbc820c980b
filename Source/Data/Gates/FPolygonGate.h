#pragma once
// The gate the user draws on a graph: a range on a histogram, or a
// rectangle, quadrant, polygon or ellipse on a two-parameter plot. Its
// outline is a drawing object that the gate owns, and it keeps a copy of
// the graph specification it was drawn on. Magnetic gates move to their
// data in each sample, tethered gates follow a sibling, referential gates
// compute their vertices from formulas. The gate manager also makes
// temporary polygon gates from QuickDraw polygons.
#include "Platform/Framework/UServices.h"
#include "Source/Data/Gates/FGate.h"

class FFileStream;
class FGateMgr;
class GenericPreferences;
class GraphSpec;
class SHandleStream;
struct MacPolygon;

// Flags of the binary record.
enum : UInt32 {
    kPolygonGateOutside = 2,
    kPolygonGateSelected = 4,
    kPolygonGateMagnetic = 8,
    kPolygonGateTinted = 16,
    kPolygonGateOwnColor = 32,
};

// The largest size of a vertex on either axis, in the values of the gated
// parameters: far past any axis a data file's ranges give, yet below 2^31.
// Larger or non-finite vertices come from damage, not from drawing.
constexpr double kMaxGateCoordinate = 1.0e9;

// What polygon gates ask of the analysis tree's population nodes beyond the
// gate kinds' common access: a population's gate and name, and the notice
// that its defining gate changed. The population nodes install their
// answers (InstallAnalysisServices); without a tree nothing is found and
// nobody is told. Tests install their own.
class IPolygonGateTreeAccess {
public:
    virtual ~IPolygonGateTreeAccess() = default;
    virtual FGate* GetGate(FPopulationNode* node) = 0;
    virtual void GetName(FPopulationNode* node, SString& out) = 0;
    // FGraphNode::DefiningGateChanged.
    virtual void DefiningGateChanged(FPopulationNode* node) = 0;
    // The population's listeners hear that its gate moved.
    virtual void GateMoved(FPopulationNode* node) = 0;
    // Whether node is the sample's own node, which stands for its root
    // population without being one.
    virtual bool IsSampleNode(FPopulationNode* node, FSample* sample) = 0;
};
using PolygonGateTreeAccess = ServiceSlot<IPolygonGateTreeAccess>;

class FPolygonGate : public FGate {
public:
    // For the XML factory: no outline until one is read.
    FPolygonGate();
    // The gate of a drawn shape (takes the shape).
    FPolygonGate(GraphSpec* spec, ObPolygon* polygon, FPopulationNode* node, SInt16 gateBit,
                 const SString& xStain, const SString& yStain);
    // A temporary gate of QuickDraw polygons in a frame of the given height.
    FPolygonGate(GraphSpec* spec, SInt16 count, MacPolygon*** polygons, UInt32 height,
                 SInt16 gateBit, UInt8 outside);
    // A copy for another bit and population; raises 10001 when the source's
    // outline is of a kind that cannot be copied.
    FPolygonGate(FPolygonGate& source, SInt16 gateBit, FPopulationNode* population);
    // The kind's data of a binary record of the stream's format version;
    // preferences are the workspace's (null without one).
    FPolygonGate(UInt32 type, SCommonStreamIO& stream, SString& populationName, FSample* sample,
                 GenericPreferences* preferences);
    ~FPolygonGate() override;

    void StreamSelfToXML(SXMLElement* element) override;
    void StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context) override;
    bool IsGateEquivalent(FGate* other) override;
    void SetPopulation(FPopulationNode* population) override;
    bool IsRectangular() override;
    // Vertices finite and within kMaxGateCoordinate, at least the two that
    // bound the narrowest outline (a range), and a stored outline that parsed.
    bool HasValuesInRange() const override;
    bool IsMagnetic() override { return fMagnetic != 0; }
    bool IsReferential() override { return !fReferentialQYML.IsBlank(); }
    bool IsTethered() override { return !fTethering.IsBlank(); }
    bool IsOneDimensionalGate() override { return fGateType == 'Trng'; }
    bool GetOutside() override;
    void GetReferentialQYML(SString& text) override { text.Assign(fReferentialQYML); }
    void SetReferentialQYML(const SString& text) override { fReferentialQYML.Assign(text); }
    void CreateTethering(ObPolygon* reference) override;
    void SetTethering(const SString& text) override { fTethering.Assign(text); }
    void ResetTethering() override;
    void GetTethering(SString& text) override { text.Assign(fTethering); }
    ObPolygon* GetTetheredReference() override;
    void UpdateReferential() override;
    void UpdateTethering() override;
    void SetMagnetic(bool on) override;
    void SetOutside(bool on) override;
    void AttachConverters(FSample* sample) override;
    void WriteSelf(SCommonStreamIO& stream) override;
    void InitStainNames(FSample* sample) override;
    void GetParmNames(SStringArray& names) override;
    bool GetCoordinate(SInt32 index, bool x, SString& out) override;
    void GetCoordinateString(SString& out) override;
    void GetVertexQYMLString(SString& out) override;
    void GetOffsetVectorString(SString& out) override;
    void GetInfo(float& x, float& y, float& z, bool raw) override;

    // Brings a magnetic, referential or tethered gate up to date for the
    // manager's sample before it is drawn or computed.
    virtual void UpdateCoordinates(FGateMgr* mgr);
    virtual UInt32 GetHeight() { return fHeight; }
    virtual SInt16 GetNPolys() { return fNPolys; }
    virtual ObPolygon* GetPolygon() { return fPolygon; }
    virtual MacPolygon*** GetPolyList() { return fPolyList; }
    virtual void GetPolyXChannelName(SString& out);
    virtual void GetPolyYChannelName(SString& out);
    virtual GraphSpec* GetGraphSpec() { return fGraphSpec; }
    virtual void GetXStainName(SString& out);
    virtual void GetYStainName(SString& out);
    virtual void SetXStainName(const SString& name);
    virtual void SetYStainName(const SString& name);
    virtual void GetName(SString& out);
    // The bounding box of the offset raw vertices; rectangular gates only.
    virtual void GetRange(SInt16& xMin, SInt16& xMax, SInt16& yMin, SInt16& yMax);
    // True when the tethering leads back to this gate.
    virtual bool TetherChain();
    // The mean of the offset raw vertices.
    virtual Point CenterChannel();
    virtual void PutGateVertices(FFileStream& stream, SInt32 id);
    virtual SString GateVerticesString(SInt32 id);

    // The outline of a type code read from a stream (1, 'Tpol' or -1, 2 or
    // 'Trng', 4, 'Tpy4' or 'Trct', 5 or 'Telp', 7 or 'Ttel', 'Ttim');
    // raises 10001 for any other code.
    static ObPolygon* CreateGatePolygon(UInt32 type, SHandleStream& stream);

private:
    void GivePreferences(GenericPreferences* prefs);

    GraphSpec* fGraphSpec = nullptr;
    SInt16 fNPolys = 0;
    ObPolygon* fPolygon = nullptr;
    SInt16 fMagnetic = 0;
    // The binary record's outline, read whole, held points no outline has.
    UInt8 fOutlineUnreadable = 0;
    UInt32 fHeight = 0;
    MacPolygon*** fPolyList = nullptr;
    SString fReferentialQYML;
    SString fTethering;
};
