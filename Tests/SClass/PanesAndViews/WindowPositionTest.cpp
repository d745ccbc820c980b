/*
 * Builds one window from layout text and checks the XML element written for it hidden, then shown,
 * then for no window at all. The expected position comes from the window's own global bounds, so
 * the test holds wherever the platform puts it.
 */
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/Strings/SXMLWPElement.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

class WindowPositionTest : public QtWindowsTest {};

TEST_F(WindowPositionTest, AWindowsContentAndVisibilityAreWritten)
{
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n'wind' title=\"Placed\" bounds=100,60,420,260 { }\n"));
    ASSERT_NE(window, nullptr);
    Rect bounds;
    window->GetGlobalBounds(bounds);
    const std::string place = "y=\"" + std::to_string(bounds.top) + "\" x=\"" + std::to_string(bounds.left) +
                              "\" width=\"" + std::to_string(bounds.right - bounds.left) + "\" height=\"" +
                              std::to_string(bounds.bottom - bounds.top) + "\"";
    SXMLWPElement hidden(window);
    // A window from a layout starts hidden here, and only that state is written out: once shown,
    // the open attribute is left off.
    EXPECT_EQ(ElementText(hidden), "<WindowPosition " + place + " open=\"0\" />\r");
    window->Show();
    SXMLWPElement shown(window);
    EXPECT_EQ(ElementText(shown), "<WindowPosition " + place + " />\r");
    SXMLWPElement none(static_cast<LWindow*>(nullptr));
    EXPECT_EQ(ElementText(none), "<WindowPosition open=\"0\" />\r");  // nowhere and not open
}
