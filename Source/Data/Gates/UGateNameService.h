#pragma once
// Naming a new gate or giving a node a new name, through the gate-name
// dialog. The graph window installs the dialog; where there is none the
// analysis tree installs the naming question of UNameQuestionService under
// the same rules (no duplicate, no clone clash, no blank name, "/" becomes
// "-"). Without either the default answers as a cancelled dialog.
#include "Platform/Framework/UServices.h"

class SString;
class TwistListNode;

class IGateNameService {
public:
    virtual ~IGateNameService() = default;
    // The proposal in name; true unless cancelled, with the accepted name in
    // name. gateMode: node's children must not bear the name (a new gate
    // below node); else node's siblings (a rename of node). openAfter: the
    // new population is to be opened; optionHeld: Option was down at the end.
    virtual bool GetGateName(SString& name, bool gateMode, unsigned char& optionHeld, unsigned char& openAfter,
                             TwistListNode* node) = 0;
};
using GateNameService = ServiceSlot<IGateNameService>;
