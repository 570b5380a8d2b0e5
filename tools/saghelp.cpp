// saghelp: compiles a help source into a help file (SAGRINO.HLP or a
// knowledge base's .HYP file) and dumps a help file back into source form.
//   saghelp compile SOURCE OUT.HLP
//   saghelp dump IN.HLP
#include <string>
#include <vector>

#include "help/help_source.h"
#include "source_tool.h"

namespace {

using sag::tools::SourceFault;

bool Compile(const std::string& text, std::string& file, std::vector<SourceFault>& faults) {
  std::vector<std::string> errors;
  if (sag::CompileHelpSource(text, file, errors)) return true;
  for (std::string& e : errors) faults.push_back({0, std::move(e)});
  return false;
}

bool Dump(const std::string& bytes, std::string& text, std::string& error) {
  return sag::DumpHelpFile(bytes, text, error);
}

}  // namespace

int main(int argc, char** argv) {
  const sag::tools::SourceTool tool{
      .name = "saghelp",
      .usage =
          "usage: saghelp compile SOURCE OUT.HLP\n"
          "       saghelp dump IN.HLP\n",
      .about =
          "Compiles a help source (UTF-8 text) into a help file, or writes a help\n"
          "file back as source on standard output.\n",
      .max_input_bytes = 16 << 20,
      .compile = Compile,
      .dump = Dump,
  };
  return sag::tools::RunSourceTool(tool, argc, argv);
}
