#include <clocale>
#include <iostream>

#include "cli/CommandLine.hpp"
#include "dialogue/ConsoleText.hpp"
#include "dialogue/Dialogue.hpp"
#include "output/AtomicFile.hpp"

int main(int argc, char** argv) {
  // Ctrl-C, kill, a closed terminal or a file-size limit end the program as before, but
  // take the temporary files of unfinished outputs with them.
  quendrill::remove_temporary_files_on_signals();
  // With arguments: the command line (English, C locale for numbers).
  if (argc > 1) return quendrill::run_command_line(argc, argv);
  // Without: the console dialogue.
  std::setlocale(LC_ALL, "");
  std::ios::sync_with_stdio(false);
  return quendrill::run_dialogue(std::cin, std::cout, quendrill::console_encoding_from_locale());
}
