// sagmsg: compiles a message source into SAGRINO.MSG and dumps a message
// file back into source form.
//   sagmsg compile SOURCE OUT.MSG
//   sagmsg dump IN.MSG
#include <string>
#include <vector>

#include "source_tool.h"
#include "ui/message_source.h"

namespace {

using sag::tools::SourceFault;

// Adapts the message parser and writer to the tool's callback. The parser's errors keep their line
// numbers, so the shared code can print them as SOURCE:LINE: message.
bool Compile(const std::string& text, std::string& file, std::vector<SourceFault>& faults) {
  sag::MessageSource source;
  for (sag::SourceError& e : sag::ParseMessageSource(text, source))
    faults.push_back({e.line, std::move(e.message)});
  // The caller passes an empty list, so one entry is enough to mean the parse failed; `file` is
  // then left untouched.
  if (!faults.empty()) return false;
  file = sag::CompileMessageFile(source);
  return true;
}

bool Dump(const std::string& bytes, std::string& text, std::string& error) {
  sag::MessageSource source;
  error = sag::ReadMessageFile(bytes, source);
  // An empty `error` means success at both steps. Writing the source can fail after a good read,
  // so the result is taken from `error` only after both.
  if (error.empty()) text = sag::DumpMessageSource(source, error);
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const sag::tools::SourceTool tool{
      .name = "sagmsg",
      .usage =
          "usage: sagmsg compile SOURCE OUT.MSG\n"
          "       sagmsg dump IN.MSG\n",
      .about =
          "Compiles a message source (UTF-8 text) into a message file, or writes a\n"
          "message file back as source on standard output.\n",
      .max_input_bytes = 1 << 20,
      .compile = Compile,
      .dump = Dump,
  };
  return sag::tools::RunSourceTool(tool, argc, argv);
}
