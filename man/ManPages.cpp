// Writes the man pages quendrill(1) and quendrill-COMMAND(1), one per command, at build
// time. NAME, SYNOPSIS, COMMANDS and OPTIONS come from the command line's own CLI11
// definitions (define_command_line: the descriptions, usage lines and option texts --help
// shows, through the same formatter); the other sections are written by hand in
// man/PAGE.txt, in a small markup:
//
//   # TITLE          a section (.SH); DESCRIPTION comes first, the generated ones follow it
//   text             a paragraph: lines up to a blank line, filled
//   - text           a bulleted item (lines after it indented by two blanks belong to it)
//   = term           a tagged paragraph (.TP): the term, then the lines up to a blank line
//       text         four blanks: a line of an example, kept as it is
//   `text`           inline: in bold (commands, options, file names)
//
// Usage: quendrill_man OUTPUT_FOLDER HANDWRITTEN_FOLDER
#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CommandLine.hpp"
#include "core/Version.hpp"

namespace {

// Text for roff: backslashes and hyphens escaped (a hyphen in an option is a minus, so
// that the page can be searched and pasted), characters beyond ASCII as \[uXXXX].
std::string escape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\\') {
        out += "\\e";
      } else if (c == '-') {
        out += "\\-";
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A UTF-8 sequence: its code point.
    const int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
    std::uint32_t code = c & (0x3f >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\[u%04X]", code);
    out += buf;
    i += length;
  }
  return out;
}

// A line of running text: `code` in bold; a line that would start with a control
// character is protected.
std::string text_line(const std::string& line) {
  std::string out;
  bool code = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != '`') continue;
    const std::string part = escape(line.substr(start, i - start));
    out += code ? "\\fB" + part + "\\fR" : part;
    code = !code;
    start = i + 1;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

struct Section {
  std::string title;
  std::string body;  // roff
};

// The hand-written sections of a page in roff.
std::vector<Section> read_sections(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error(path + ": cannot be read (every page has its hand-written part)");
  std::vector<Section> sections;
  std::string line;
  enum class Block { none, paragraph, item, tagged, example } block = Block::none;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (line.rfind("# ", 0) == 0) {
      sections.push_back({line.substr(2), ""});
      block = Block::none;
      continue;
    }
    if (sections.empty()) {
      if (line.empty()) continue;
      throw std::runtime_error(path + ":" + std::to_string(line_no) +
                               ": text before the first section (# TITLE)");
    }
    std::string& body = sections.back().body;
    if (line.empty()) {
      if (block == Block::example) body += ".fi\n.RE\n";
      block = Block::none;
      continue;
    }
    if (line.rfind("    ", 0) == 0) {
      if (block != Block::example) {
        if (block == Block::item || block == Block::tagged) {
          body += ".IP\n";
        } else if (!body.empty()) {  // a section's first paragraph needs no macro
          body += ".PP\n";
        }
        body += ".RS 4\n.nf\n";
      }
      block = Block::example;
      body += text_line(line.substr(4)) + "\n";
      continue;
    }
    if (block == Block::example) {
      body += ".fi\n.RE\n";
      block = Block::none;
    }
    if (line.rfind("- ", 0) == 0) {
      body += ".IP \\(bu 2\n" + text_line(line.substr(2)) + "\n";
      block = Block::item;
    } else if (line.rfind("= ", 0) == 0) {
      body += ".TP\n" + text_line(line.substr(2)) + "\n";
      block = Block::tagged;
    } else {
      const std::size_t first = line.find_first_not_of(' ');
      if (block == Block::none) {
        if (!body.empty()) body += ".PP\n";
        block = Block::paragraph;
      }
      body += text_line(line.substr(first)) + "\n";
    }
  }
  if (block == Block::example && !sections.empty()) sections.back().body += ".fi\n.RE\n";
  return sections;
}

// The options of a command as --help lists them: group by group, the positional
// arguments first; each with its names and value (bold, italic) and its description.
std::string options_section(const CLI::App& command) {
  const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(command.get_formatter());
  std::string out;
  const auto item = [&](const CLI::Option* o) {
    std::string names;
    if (o->nonpositional()) {
      for (const std::string& s : o->get_snames())
        names += (names.empty() ? "" : ", ") + std::string("\\fB") + escape("-" + s) + "\\fR";
      for (const std::string& l : o->get_lnames())
        names += (names.empty() ? "" : ", ") + std::string("\\fB") + escape("--" + l) + "\\fR";
    }
    std::string opts = formatter->make_option_opts(o);
    const std::size_t first = opts.find_first_not_of(' ');
    opts = first == std::string::npos ? "" : opts.substr(first);
    if (!opts.empty()) names += (names.empty() ? "" : " ") + ("\\fI" + escape(opts) + "\\fR");
    out += ".TP\n" + names + "\n" + text_line(formatter->make_option_desc(o)) + "\n";
  };
  const std::vector<const CLI::Option*> positionals =
      command.get_options([](const CLI::Option* o) { return o->get_positional(); });
  for (const CLI::Option* o : positionals) item(o);
  const std::vector<std::string> groups = command.get_groups();
  for (const std::string& group : groups) {
    if (group.empty()) continue;
    const std::vector<const CLI::Option*> options = command.get_options(
        [&group](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
    if (options.empty()) continue;
    if (groups.size() > 1) out += ".SS " + escape(group) + "\n";
    for (const CLI::Option* o : options) item(o);
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The description of a command as the NAME line takes it: lower case, no full stop.
std::string summary(const CLI::App& command) {
  std::string d = command.get_description();
  if (!d.empty() && d.back() == '.') d.pop_back();
  if (!d.empty()) d[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(d[0])));
  return d;
}

std::string page(const CLI::App& app, const CLI::App* command, const std::string& handwritten) {
  const std::string name =
      command == nullptr ? std::string("quendrill") : "quendrill-" + command->get_name();
  const std::vector<Section> sections = read_sections(handwritten);
  if (sections.empty() || sections.front().title != "DESCRIPTION")
    throw std::runtime_error(handwritten + ": the first section is DESCRIPTION");
  std::string out = ".\\\" Made by man/ManPages.cpp from the command line's definitions and " +
                    handwritten.substr(handwritten.rfind('/') + 1) + "; do not edit.\n";
  out += ".TH " + escape(upper(name)) + " 1 " + std::string(quendrill::version_date()) +
         " \"quendrill " + escape(std::string(quendrill::version_number())) +
         "\" \"quendrill manual\"\n";
  // Options and file names stay whole words: no hyphenation.
  out += ".nh\n";
  out += ".SH NAME\n" + escape(name) + " \\- ";
  if (command == nullptr) {
    out += "gravity field elements from global spherical-harmonic models\n";
    out +=
        ".SH SYNOPSIS\n.B quendrill\n.br\n.B quendrill\n.I COMMAND\n[" + escape("OPTIONS") + "]\n";
  } else {
    out += escape(summary(*command)) + "\n";
    const std::string usage = quendrill::usage_line(*command);
    const std::string lead = "quendrill " + command->get_name();
    std::string rest = usage.rfind(lead, 0) == 0 ? usage.substr(lead.size()) : usage;
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                   : rest.find_first_not_of(' '));
    // The synopsis left-adjusted: a long usage line breaks without widened blanks.
    out += ".SH SYNOPSIS\n.ad l\n.B " + escape(lead) + "\n" +
           (rest.empty() ? "" : escape(rest) + "\n") + ".ad b\n";
  }
  out += ".SH DESCRIPTION\n" + sections.front().body;
  if (command == nullptr) {
    out += ".SH COMMANDS\n";
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
      out += ".TP\n\\fB" + escape(sub->get_name()) + "\\fR\n" + text_line(sub->get_description()) +
             "; see \\fBquendrill\\-" + escape(sub->get_name()) + "\\fR(1).\n";
    out += ".SH OPTIONS\n" + options_section(app);
  } else {
    out += ".SH OPTIONS\n" + options_section(*command);
  }
  for (std::size_t k = 1; k < sections.size(); ++k)
    out += ".SH " + escape(sections[k].title) + "\n" + sections[k].body;
  return out;
}

void write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error(path + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quendrill_man OUTPUT_FOLDER HANDWRITTEN_FOLDER\n";
    return 2;
  }
  const std::string out = argv[1], in = argv[2];
  try {
    CLI::App app;
    quendrill::define_command_line(app);
    write(out + "/quendrill.1", page(app, nullptr, in + "/quendrill.txt"));
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
      const std::string name = "quendrill-" + command->get_name();
      write(out + "/" + name + ".1", page(app, command, in + "/" + name + ".txt"));
    }
  } catch (const std::exception& e) {
    std::cerr << "quendrill_man: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
