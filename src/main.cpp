#include <clocale>
#include <iostream>

#include "ConsoleText.hpp"
#include "Quendrill.hpp"

int main() {
  std::setlocale(LC_ALL, "");
  std::ios::sync_with_stdio(false);
  return quendrill::run_dialogue(std::cin, std::cout, quendrill::console_encoding_from_locale());
}
