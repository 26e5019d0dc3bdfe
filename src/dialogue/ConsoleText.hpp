// The console texts of the dialogue. They are GBK (code page 936) byte strings; a console
// whose locale character set is UTF-8 gets the same texts in UTF-8 so it can show them.
#pragma once

#include <string_view>

namespace quendrill {

enum class Message {
  M1,  // not enough memory, the calculation is abandoned
  M2,  // enter the file name of the gravity field potential coefficients
  M3,  // the coefficient file does not exist, the calculation is abandoned
  M4,  // reading the potential coefficient model, please wait
  M5,  // enter the file name of the calculation points
  M6,  // the file opened is not a calculation-point file, the calculation is abandoned
  M7,  // computing all gravity field elements of all points, please wait
  M8,  // calculation finished, the results are in output.txt
  M9,  // enter any integer to end the program
  OutputNotCreated,  // output.txt cannot be created, the calculation is abandoned
  OutputNotWritten,  // writing output.txt failed, the calculation is abandoned
};

enum class ConsoleEncoding { Gbk, Utf8 };

// The text of a message without the leading blank and without a line end.
std::string_view message_text(Message m, ConsoleEncoding enc);

// The encoding the console expects: UTF-8 when the character set of the current
// LC_CTYPE locale is UTF-8, GBK otherwise. Call after setlocale(LC_ALL, "").
ConsoleEncoding console_encoding_from_locale();

}  // namespace quendrill
