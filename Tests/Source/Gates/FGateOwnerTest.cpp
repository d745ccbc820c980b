// The gate owner: its gate manager, the clone-name list in its stored
// forms, recording clone changes and propagating them to namesakes.
#include "Source/Data/Gates/FGateOwner.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

using namespace gatekinds;

namespace {

// A concrete owner with fixed answers, so that the base's loading, cloning and streaming code can
// run without a real sample. The row count is what its gate manager is expected to report as its
// total.
class TestOwner : public FGateOwner {
public:
    SInt32 GetNRows() const override { return rows; }
    using FGateOwner::Purge;
    // Declaring this one-argument form hides the base's other Purge overloads. The
    // using-declaration above brings them back, and without it owner.Purge() in the first test
    // would not compile.
    void Purge(SInt32) override {}
    SInt64 GetSize() const override { return 0; }
    FSampleNode* GetOwnerNode() const override { return reinterpret_cast<FSampleNode*>(root); }
    SInt32 rows = 10;
    FAnalysisNode* root = nullptr;
};

// Nodes of a tree: a name, a path and a content value each.
class FakeTree : public ICloneTreeAccess {
public:
    struct Node {
        std::string name, path;
        int content = 0;
    };
    // Install hands back the access that was there before, and the destructor reinstates it. Fakes
    // must therefore end in the reverse order of their making, which local variables do.
    FakeTree() { fPrevious = CloneTreeAccess::Install(this); }
    ~FakeTree() override { CloneTreeAccess::Install(fPrevious); }

    FAnalysisNode* Add(const std::string& name, const std::string& path, int content)
    {
        // Each node sits in its own allocation, so the pointers handed out stay good when the
        // vector grows. Erasing a node ends its pointer.
        nodes.push_back(std::make_unique<Node>(Node{name, path, content}));
        return reinterpret_cast<FAnalysisNode*>(nodes.back().get());
    }
    // Valid only for pointers that came from Add and whose node is still in the list; the tree's
    // node types are mere labels for the address here.
    static Node& Of(FAnalysisNode* n) { return *reinterpret_cast<Node*>(n); }

    void AllNodes(FAnalysisNode*, TSArray<FAnalysisNode*>& out) override
    {
        // The root argument is ignored, so each node is reported whatever the owner's root is.
        // Assigning at index GetCount() appends.
        for (auto& n : nodes)
            out[out.GetCount()] = reinterpret_cast<FAnalysisNode*>(n.get());
    }
    void GetName(FAnalysisNode* node, SString& out) override { out = SString(Of(node).name.c_str()); }
    void PopulationPath(FAnalysisNode* node, SString& out) override { out = SString(Of(node).path.c_str()); }
    FAnalysisNode* HasPopulation(FAnalysisNode*, const SString& path) override
    {
        // Paths are compared exactly, with case, unlike the clone names. A changed path gives
        // null, which is how a test makes a population disappear.
        for (auto& n : nodes)
            if (n->path == std::string(path.Data(), size_t(path.Length())))
                return reinterpret_cast<FAnalysisNode*>(n.get());
        return nullptr;
    }
    void CopyContent(FAnalysisNode* to, FAnalysisNode* changed) override
    {
        Of(to).content = Of(changed).content;
        ++copies;
    }
    // Undoes the cast in TestOwner::GetOwnerNode; neither function looks at what the pointer
    // refers to.
    FAnalysisNode* TreeRoot(FSampleNode* node) override { return reinterpret_cast<FAnalysisNode*>(node); }

    std::vector<std::unique_ptr<Node>> nodes;
    int copies = 0;

private:
    ICloneTreeAccess* fPrevious = nullptr;
};

}  // namespace

TEST(FGateOwnerTest, MakesItsManagerOnceAndLoadsItsMembership)
{
    TestOwner owner;
    EXPECT_EQ(owner.GetGateMgr(), nullptr);
    EXPECT_EQ(owner.Load(false), 0);
    FGateMgr* mgr = owner.GetGateMgr();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->GetTotalCount(), 10);
    EXPECT_EQ(mgr->GetGateOwner(), &owner);
    EXPECT_FALSE(mgr->ValidData());
    // Load(false) made the manager but left its data invalid; it takes Load(true) to fill the same
    // manager.
    EXPECT_EQ(owner.Load(true), 0);
    EXPECT_TRUE(mgr->ValidData());
    owner.MakeGateMgr();
    EXPECT_EQ(owner.GetGateMgr(), mgr);
    // Purging drops the data, not the manager: mgr is still used on the next line.
    EXPECT_EQ(owner.Purge(), 0);
    EXPECT_FALSE(mgr->ValidData());
}

TEST(FGateOwnerTest, CloneListStoredFormsKeepTheNamesAndVersion114HasNone)
{
    FakeTree tree;
    TestOwner owner;
    owner.Clone(tree.Add("CD4", "/L/CD4", 1), false);
    owner.Clone(tree.Add("cd4", "/M/cd4", 1), false);  // the same name, caselessly
    owner.Clone(tree.Add("B cells", "/L/B cells", 1), false);
    EXPECT_EQ(owner.GetCloneGateNames().GetCount(), 2);
    EXPECT_TRUE(owner.IsClone(SString("Cd4")));

    MemoryStream out;
    owner.WriteSelf(out);
    const Bytes bytes = Contents(out);
    // Two names for three calls: "cd4" adds nothing, and the first spelling, "CD4", is the one
    // stored. The names are all that is written, so pending changes do not survive the stream.
    EXPECT_EQ(bytes, Names({"CD4", "B cells"}));
    for (SInt32 version : {114, 115}) {
        TestOwner read;
        MemoryStream in(HandleOf(bytes));
        in.SetVersion(version);
        read.ReadSelf(in);
        EXPECT_EQ(read.GetCloneGateNames().GetCount(), version > 114 ? 2 : 0) << version;
        EXPECT_EQ(read.PendingCloneChanges(), 0);
    }

    SXMLElement element(SString("Sample"), 1);
    owner.StreamGOToXML(&element);
    SString text;
    element.StreamTo(text);
    const std::string xml(text.Data(), size_t(text.Length()));
    std::string tags;  // without the white space between elements
    // A white space character is dropped when it follows '>' in the source or when the text kept
    // so far is empty or ends in '>'. After "<String>" a whole run of breaks and blanks goes,
    // while the blank in "B cells" stays because 'B' precedes it.
    for (size_t i = 0; i < xml.size(); ++i)
        if (!(std::isspace(static_cast<unsigned char>(xml[i])) && i > 0 && xml[i - 1] == '>') &&
            !(std::isspace(static_cast<unsigned char>(xml[i])) && (tags.empty() || tags.back() == '>')))
            tags.push_back(xml[i]);
    EXPECT_NE(tags.find("<CloneGateList><StringArray><String>CD4</String><String>B cells</String></StringArray></CloneGateList>"),
              std::string::npos) << tags;
    auto parsed = ParseXML(xml);
    TestOwner fromXML;
    fromXML.StreamGOFromXML(parsed.get());
    EXPECT_EQ(fromXML.GetCloneGateNames().GetCount(), 2);
    // Without the element the list stays as it is.
    SXMLElement bare(SString("Sample"), 0);
    fromXML.StreamGOFromXML(&bare);
    EXPECT_EQ(fromXML.GetCloneGateNames().GetCount(), 2);
}

TEST(FGateOwnerTest, ChangesAreRecordedOncePerCloneAndCopiedIntoNamesakes)
{
    FakeTree tree;
    // Kept here and put back once the inner scope has destroyed the local manager, so no later
    // test meets a pointer to it.
    TaskManager* saved = gTaskManager;
    {
    TaskManager tasks;
    TestOwner owner;
    FAnalysisNode* a = tree.Add("CD4", "/L/CD4", 1);
    FAnalysisNode* b = tree.Add("cd4", "/M/cd4", 2);
    FAnalysisNode* other = tree.Add("CD8", "/L/CD8", 3);
    owner.Clone(a, false);
    EXPECT_EQ(tasks.TaskCount(), 1);
    owner.PropagateCloneChanges();  // the row Clone made
    // The first propagation may already have copied into the namesake, so the counter starts
    // afresh for the change made below.
    tree.copies = 0;

    FakeTree::Of(a).content = 7;
    owner.UpdateClones(a);
    owner.UpdateClones(a);
    owner.UpdateClones(other);  // not a clone: nothing recorded
    EXPECT_EQ(owner.PendingCloneChanges(), 1);
    // One more task for the one recorded change (Clone queued the first).
    EXPECT_EQ(tasks.TaskCount(), 2);
    TaskInput input;
    input.code = kClonePropagationCode;
    TaskOutput output;
    owner.ExecuteTask(input, output);
    EXPECT_EQ(owner.PendingCloneChanges(), 0);
    EXPECT_EQ(FakeTree::Of(b).content, 7);
    EXPECT_EQ(FakeTree::Of(other).content, 3);
    // One copy for two nodes named CD4: the changed node is the source and is not copied onto
    // itself.
    EXPECT_EQ(tree.copies, 1);
    // An empty table does nothing.
    owner.PropagateCloneChanges();
    EXPECT_EQ(tree.copies, 1);
    // The queue is emptied while the owner still exists; being declared after the manager, the
    // owner is destroyed before it.
    tasks.DeleteAllTasks();
    }
    gTaskManager = saved;
}

TEST(FGateOwnerTest, AChangeWhosePopulationIsGoneIsDropped)
{
    FakeTree tree;
    TestOwner owner;
    FAnalysisNode* a = tree.Add("CD4", "/L/CD4", 1);
    FAnalysisNode* b = tree.Add("CD4", "/M/CD4", 2);
    owner.Clone(a, false);
    FakeTree::Of(a).path = "/L2/CD4";  // renamed parent: the recorded path no longer resolves
    EXPECT_NO_THROW(owner.PropagateCloneChanges());
    // The row is removed although it could not be carried out, so it is not tried again later.
    EXPECT_EQ(owner.PendingCloneChanges(), 0);
    EXPECT_EQ(FakeTree::Of(b).content, 2);
}

TEST(FGateOwnerTest, DeletingTheLastNamesakeRemovesTheName)
{
    FakeTree tree;
    TestOwner owner;
    FAnalysisNode* a = tree.Add("CD4", "/L/CD4", 1);
    FAnalysisNode* b = tree.Add("cd4", "/M/cd4", 1);
    owner.Clone(a, false);
    // The node is still in the tree during this call, and so is its namesake b, which keeps the
    // name in the list.
    owner.CloneDeleted(a);
    EXPECT_TRUE(owner.IsClone(SString("CD4")));
    // This frees a's node, so a must not be used from here on. With b left alone, its deletion
    // takes the name away.
    tree.nodes.erase(tree.nodes.begin());
    owner.CloneDeleted(b);
    EXPECT_FALSE(owner.IsClone(SString("CD4")));
}

TEST(FGateOwnerTest, UnknownTaskCodesAreInternalErrors)
{
    TestOwner owner;
    TaskInput input;
    input.code = 'Xxxx';
    TaskOutput output;
    EXPECT_THROW(owner.ExecuteTask(input, output), LException);
}
