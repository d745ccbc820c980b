/*
 * Passes the binary write and both XML directions straight to FGraphNode, adding no data of its
 * own. Gate stain names and read ranges leave the node as it is.
 */
#include "Source/Platforms/Proliferation/FProlifNode.h"

#include "SClass/FilesAndStreams/SCommonStreamIO.h"

void FProlifNode::WriteSelf(SCommonStreamIO& stream) { FGraphNode::WriteSelf(stream); }

void FProlifNode::ReadSelf(SCommonStreamIO&) {}

void FProlifNode::StreamSelfToXML(SXMLElement* element) { FGraphNode::StreamSelfToXML(element); }

void FProlifNode::StreamSelfFromXML(SXMLElement* element) { FGraphNode::StreamSelfFromXML(element); }

void FProlifNode::SetGateStainNames() {}

void FProlifNode::AddReadRange(const SString&, Point, Point, FSample*) {}
