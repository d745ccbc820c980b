#pragma once
// The registry of a workspace's samples: hands out sample numbers, keeps the
// samples in order, ties new samples into the groups and the outline,
// decides which samples the sample view shows, re-applies compensation
// matrices and calibration tables across samples, and reads and writes the
// list of samples in the binary workspace stream and in workspace XML.
#include "Platform/Toolbox/MacTypes.h"
#include "Source/Data/Sample/ISampleWorkspace.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <functional>

class FGroup;
class FSample;
class FSampleList;
class FSampleNode;
class FWorkspace;
class SCommonStreamIO;
class SString;
class SXMLElement;
class TwistWidget;

// XML names of the manager's elements and attributes.
extern const char* const XMLElem_WS_SampleManager_v3;   // "Samples"
extern const char* const XMLElem_WS_SampleList;         // "SampleList"
extern const char* const XMLAttr_SM_NextSampleID;       // "nextSampleID"

// A binary stream never holds more sample records than this.
constexpr SInt32 kSampleMgrMaxStreamSamples = 100000;
// The stream format versions from which the counter, and the header as a
// string, are stored; headers were first stored in version 12.
constexpr SInt32 kSampleMgrCounterVersion = 89;
constexpr SInt32 kSampleMgrHeaderStringVersion = 120;
constexpr SInt32 kSampleMgrFirstHeaderVersion = 12;
// The error of a count out of bounds (bad stream data).
constexpr OSErr kSampleMgrBadStreamData = 10001;

class FSampleMgr {
public:
    // The groups, the samples pane and the samples' nodes are reached
    // through the workspace's host side.
    explicit FSampleMgr(SampleWorkspaceRef workspace);
    // Deletes the nodes of all listed samples, the list, and tells the
    // workspace.
    virtual ~FSampleMgr();
    FSampleMgr(const FSampleMgr&) = delete;
    FSampleMgr& operator=(const FSampleMgr&) = delete;

    // ---- XML ----
    // Reads the counter and the "Sample" children (appended without Add);
    // false for no element. The widget is not used.
    virtual bool StreamFromXML(SXMLElement* element, TwistWidget* widget);
    // A new element "Samples" (the caller owns it); a sample whose node is
    // marked deleted is written only when its number is in ids.
    virtual SXMLElement* StreamToXML(SampleIDTArray& ids);
    virtual void RecreateDeletedNodesForXML();
    // A sample without node gets a new node marked deleted.
    virtual void RecreateDeletedNodeForXML(FSample* sample);
    // A new element "SampleList" with the element of each listed number the
    // manager holds, in the order of ids.
    virtual SXMLElement* GetListAsXML(SampleIDTArray& ids);
    // Adds the samples of a "SampleList" as new samples; entry i of oldIDs is
    // the number the i-th carried, entry i of newIDs the number it now has.
    virtual void AddXMLList(SXMLElement* element, SampleIDTArray& oldIDs, SampleIDTArray& newIDs);

    // ---- numbering and registration ----
    // Clears ids and appends every listed sample's identity in list order.
    virtual void GetList(SampleIDTArray& ids);
    virtual SampleIDT NewSampleID();
    virtual void Add(FSample* sample);
    // The counter's sample number becomes at least that of id.
    virtual void Record(SampleIDT id);
    // Removes the sample from every group (the sample stays listed).
    virtual void TakeOut(FSample* sample, UInt32& flags);

    // ---- sample view ----
    virtual void UnselectInvisibleSamples();
    virtual void PutInSampleView(FSampleList* list, bool exclusive);
    virtual void PutAllInSampleView(bool show);
    virtual void LoadStainNames();
    virtual void PrepAllComps();

    // ---- binary form ----
    // selectedOnly: only the samples in ids are written, each marked deleted.
    // More samples than a reader takes throw kSampleMgrBadStreamData before
    // anything is written.
    virtual void Write(SCommonStreamIO& stream, bool selectedOnly, SampleIDTArray& ids);
    virtual void Read(SCommonStreamIO& stream);

    // ---- groups, compensation, calibration ----
    virtual void NewGroupCriteria(FGroup* group);
    virtual void CalibrationTableChanged(SInt32 table);
    // True when a recompensated sample has analyses below its node.
    virtual bool ForceRecompensation(SInt32 matrix, UInt32 hash, bool unused);
    virtual void ReassignMatrix(SInt32 matrix, UInt32 hash, bool ask);
    virtual void AddQCParmtoAllSamples();
    // Every sample follows its preferences' wide-data scale settings
    // (FSample::FollowWideDataScale).
    void FollowWideDataScale();

    // ---- access ----
    virtual SInt32 SampleCount();
    // 1-based; null outside the list.
    virtual FSample* GetSample(SInt32 index);
    virtual FSample* GetSample(SampleIDT id);
    virtual FSampleNode* FindSampleNodeByID(SampleIDT id);
    // The sample's node is gone: the sample leaves the list (not destroyed).
    virtual void SampleNodeDeleted(FSample* sample);

    // The next-number counter (for the workspace and tests).
    const SampleIDT& GetCounter() const { return fNextID; }
    FSampleList* GetSampleList() const { return fList; }
    FWorkspace* GetWorkspace() const { return fWorkspace; }

private:
    // Samples whose node exists and is not marked deleted.
    static bool IsLive(FSample* sample);
    // Fetches the text, and re-compensates the sample with it.
    static void Recompensate(FSample* sample, SInt32 matrix, SString& text, bool ask);
    void WriteRecord(SCommonStreamIO& stream, FSample* sample, bool markDeleted);
    void ReadRecord(SCommonStreamIO& stream, SInt32 version);
    FSample* ReadSampleFromXML(SXMLElement* child);
    // A sample read with the ID of a listed one would take that sample's
    // name and analyses, and one whose ID was no number has none: it gets a
    // new ID, recorded as damage under the names nameOf gives (the samples'
    // descriptors when null). True when it did.
    bool GiveOwnIDIfTaken(FSample* sample, const std::function<SString(FSample*)>& nameOf = nullptr,
                          bool unreadableID = false);

    SampleIDT fNextID;
    FWorkspace* fWorkspace;
    FSampleList* fList;
    ISampleWorkspace* fHost;
};
