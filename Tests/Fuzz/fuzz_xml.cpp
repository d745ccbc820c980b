// libFuzzer target: the XML document reader, the fragment reader and the
// string table's text and binary readers on arbitrary bytes. Every fault must
// become an error row or a reported failure, never a crash or a hang.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "SClass/Strings/SStringAVTable.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Strings/SXMLElement.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    SInt32 n = static_cast<SInt32>(size);

    // The whole document reader.
    {
        LHandleStream stream;
        if (n > 0)
            stream.WriteBlock(data, n);
        stream.SetMarker(0, streamFrom_Start);
        SStringTable errors(0);
        SXMLElement root;
        try {
            root.CreateXMLTreeFromDocument(stream, errors, "Workspace", "");
        } catch (const LException&) {
            // Only the empty stream may throw.
            if (n != 0)
                __builtin_trap();
        }
        // Walk what was built: write it and read it back.
        SString text;
        root.StreamTo(text);
        SStringTable unread(0);
        root.RecordUnreadElements(unread);
        if (!root.GetName().IsEmpty()) {
            SXMLElement again;
            again.StreamFrom(text);
        }
    }

    // A fragment in a string.
    {
        SString text(reinterpret_cast<const char*>(data), n);
        SXMLElement e;
        e.StreamFrom(text);
        SString value;
        e.GetAttributeValue("name", value);
        SXMLElement* child = nullptr;
        while (e.GetNextUnreadElement("a", child) != nullptr) {
        }
    }

    // The table's row-column-value text and binary form.
    {
        SString text(reinterpret_cast<const char*>(data), n);
        SStringTable t(0);
        t.StreamFromString(text);
        SString out;
        t.StreamToString(out);

        LHandleStream stream;
        if (n > 0)
            stream.WriteBlock(data, n);
        stream.SetMarker(0, streamFrom_Start);
        SStringTable b(0);
        try {
            b.StreamFrom(stream);
        } catch (const LException&) {
        }
    }

    // Attribute lists.
    {
        SString text(reinterpret_cast<const char*>(data), n);
        SAttribValueSet set;
        set.SetAttributeList(text);
        SAttribValueSetIterator it(&set);
        SString name, value;
        while (it.Next(name, value)) {
        }
    }
    return 0;
}
