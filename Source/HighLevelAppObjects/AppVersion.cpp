// Placeholder unit until the shell's sources land.
namespace qy_app { int gLinked = 0; }
