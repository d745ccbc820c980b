// The drawing port over Qt Gui comes here; the target exists so that the
// layers link in their final order.
namespace qy_platform_gui { int gLinked = 0; }
