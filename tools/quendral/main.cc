// quendral: packed 10-bit frame files into the library's other formats and back,
// pictures of frames and a demo. The command line is parsed here; the subcommands live in
// commands.cc and demo.cc.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "signals.h"

namespace {

using quendral_cli::Format;
using quendral_cli::Layout;

// Help text is held to 80 columns: the footers below are written to fit, and HelpFormatter
// wraps the descriptions of commands and options.
constexpr size_t kHelpColumns = 80;

// This list is the footer of the program's own help and takes in what the per-command lists below
// say in narrower terms. A status that gains or loses a meaning has to be changed here and in the
// list of each command that can return it.
const char kExitStatuses[] =
    "Exit status: 0 done; 1 a check failed (demo), or memory or threads ran out;\n"
    "2 a bad command line (an unknown option, a pair of formats or layouts that do\n"
    "not go together, an INPUT named as another format than --from, binary output\n"
    "to a terminal), or an OUTPUT that is the input; 3 --size and the strides\n"
    "do not describe the input (not a whole number of frames, fewer frames than\n"
    "asked for, a stride shorter than a row, no frame K); 4 the input cannot be\n"
    "read; 5 the output cannot be written (a full disk included). A file OUTPUT\n"
    "appears only when complete.\n"
    "'quendral help COMMAND' or 'quendral COMMAND --help' describes one command.";

// What each command can return, in its own help.
const char kConvertStatuses[] =
    "Exit status: 0 done; 1 out of memory, or the threads could not start; 2 a bad\n"
    "command line (formats or layouts that do not go together, an INPUT named as\n"
    "another format than --from, binary output to a terminal), or OUTPUT is the\n"
    "input; 3 --size and the strides do not describe the input; 4 the input cannot\n"
    "be read; 5 the output cannot be written.";
// Differs from convert's list in status 1: pack has no --threads option, so no threads that could
// fail to start are mentioned.
const char kPackStatuses[] =
    "Exit status: 0 done; 1 out of memory; 2 a bad command line (formats or layouts\n"
    "that do not go together, an INPUT named as another format than --from, binary\n"
    "output to a terminal), or OUTPUT is the input; 3 --size and the strides do not\n"
    "describe the input; 4 the input cannot be read; 5 the output cannot be written.";
const char kPreviewStatuses[] =
    "Exit status: 0 done; 1 out of memory, or the PNG cannot be encoded; 2 a bad\n"
    "command line (an INPUT named as another format than --from, a PNG to a\n"
    "terminal), OUT.png is the input or does not end in .png; 3 --size and the\n"
    "strides do not describe the input, or there is no frame K; 4 the input cannot\n"
    "be read; 5 the output cannot be written.";
const char kDemoStatuses[] =
    "Exit status: 0 the checks passed; 1 a check failed, or out of memory; 2 a bad\n"
    "command line; 5 DIR or a file in it cannot be written.";
const char kHelpStatuses[] = "Exit status: 0 done; 2 an unknown COMMAND.";

// Spelled out by hand for the unknown-command message. A command added to or dropped from main has
// to be changed here too, as well as in commands[] and the general usage line there.
const char kCommandNames[] = "convert, pack, preview, demo and help";

// `text` as lines of at most `columns` characters, broken at spaces, joined by newlines
// (which CLI11 indents to the description column). A word longer than a line stays whole.
std::string wrapped(const std::string& text, size_t columns) {
  std::string out, line;
  size_t start = 0;
  // Each pass takes one word. After the last one, start is text.size() + 1, which ends the loop.
  // With 6 columns "aaa bb cccc" gives "aaa bb" (3 + 1 + 2 is not over 6), then 6 + 1 + 4 is, so
  // that line goes to out and "cccc" starts the next: "aaa bb\ncccc".
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The test for an empty line keeps a word wider than the column from pushing out a blank line
    // before it. The + 1 is the space that would join the word to the line.
    if (!line.empty() && line.size() + 1 + word.size() > columns) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  // The last line has not been moved to out yet, and it gets no newline: callers that need one add
  // it themselves, as make_description does.
  return out + line;
}

// CLI11's help with every description wrapped to the width left beside its name.
class HelpFormatter : public CLI::Formatter {
 public:
  // Replaces CLI11's version instead of calling it, so the description is shown alone, at the full
  // width since no name stands beside it. An empty description adds no blank line to the help.
  std::string make_description(const CLI::App* app) const override {
    const std::string description = app->get_description();
    return description.empty() ? "" : wrapped(description, kHelpColumns) + "\n";
  }
  // The base class composes the text and only the line breaks are added here. The subtraction is
  // unsigned, so the name column has to stay narrower than kHelpColumns. At CLI11's default of 30,
  // descriptions get 50 columns.
  std::string make_option_desc(const CLI::Option* option) const override {
    return wrapped(CLI::Formatter::make_option_desc(option), kHelpColumns - get_column_width());
  }
  // The description is wrapped before format_help sees it, to the same width as the option texts,
  // so the list of commands lines up with the list of options.
  std::string make_subcommand(const CLI::App* command) const override {
    std::stringstream out;
    CLI::detail::format_help(out, command->get_display_name(true),
                             wrapped(command->get_description(), kHelpColumns - get_column_width()),
                             get_column_width());
    return out.str();
  }
};

std::string lower_case(std::string name) {
  // tolower is defined for EOF and the values of unsigned char. A byte above 127 in a UTF-8 file
  // name is negative where char is signed, hence the cast before the call. The name is taken by
  // value, so the caller's string keeps its case for messages.
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return name;
}

// Accepts a whole number from 1 up to the largest int64_t; says so, with what was given,
// otherwise.
const CLI::Validator kPositive(
    [](std::string& text) -> std::string {
      // strtoll alone would let through leading blanks, a sign and trailing text such as "12abc".
      // Requiring digits throughout leaves it just the range to judge.
      const bool digits =
          !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
      // strtoll sets errno on overflow but does not clear it on success, so an older error would
      // otherwise refuse a good number. For 9223372036854775808 it returns the largest value,
      // which passes the >= 1 test, and ERANGE is what refuses it. errno is therefore read after
      // the call. An empty result string means "accepted" to CLI11.
      errno = 0;
      if (digits && strtoll(text.c_str(), nullptr, 10) >= 1 && errno == 0) return "";
      return "expected a whole number of 1 or more, not " + text;
    },
    "N>0");

// Accepts a name that is not empty.
CLI::Validator non_empty(const char* what) {
  // The lambda keeps the pointer, not the text, and CLI11 runs it during parse(), long after this
  // function has returned. `what` must therefore live that long, as the string literals passed by
  // add_files do.
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        return text.empty() ? std::string("an empty name; give ") + what : "";
      },
      "");
}

// preview writes PNG data, whatever the name: a name that promises another format is refused.
const CLI::Validator kPngName(
    [](std::string& name) -> std::string {
      const size_t dot = name.rfind('.');
      // Only the last extension counts, in any case: "frame.PNG" passes and "frame.png.gz" does
      // not. The test for a missing dot has to come before substr, which throws when asked to
      // start at npos.
      if (name == "-" || (dot != std::string::npos && lower_case(name.substr(dot)) == ".png")) {
        return "";
      }
      return "preview writes PNG: give a name ending in .png, or - for standard output, "
             "not " + name;
    },
    "");

const CLI::Validator kFrameSize(
    [](std::string& text) -> std::string {
      // Runs the same parser that main uses again after parsing. Because of this check, and
      // because --size is required, main can dereference that second result without testing it.
      if (quendral_cli::parse_frame_size(text)) return "";
      return "expected WIDTHxHEIGHT with both positive, e.g. 1920x1080, not " + text;
    },
    "WxH");

// --layout names both sides; --src-layout and --dst-layout (where there is an output frame)
// one each, over --layout.
void add_layouts(CLI::App* command, std::string* layout, std::string* src_layout,
                 std::string* dst_layout) {
  // One validator serves the three options, so they accept the same names. check() tests a value
  // without rewriting it: "GST" passes here and goes on to layout_named as it was typed.
  const auto names = CLI::IsMember({"tight", "gst", "library"}, CLI::ignore_case);
  command
      ->add_option("--layout", *layout,
                   std::string("the layout of the input") + (dst_layout ? " and the output" : "") +
                       ": tight (rows exactly their bytes, planes back to back, as ffmpeg's "
                       "rawvideo), gst (as GStreamer lays the format out) or library (nv12-10le40, "
                       "p010 and nv12 only: H + H/2 rows of W samples at one stride); default: "
                       "library for those three formats, tight for the others")
      ->check(names);
  command->add_option("--src-layout", *src_layout, "the input's layout, over --layout")
      ->check(names);
  // preview passes a null dst_layout because it writes a picture, not a frame. The same test drops
  // "and the output" from the help of --layout above.
  if (dst_layout) {
    command->add_option("--dst-layout", *dst_layout, "the output's layout, over --layout")
        ->check(names);
  }
}

// The option for one side wins over --layout. With --layout gst --dst-layout tight, the input side
// is empty and takes gst while the output is tight. With neither given, layout_named is asked
// about an empty name.
std::optional<Layout> layout_given(const std::string& side, const std::string& both) {
  return quendral_cli::layout_named(side.empty() ? both : side);
}

// Accepts one of `names` (any case) as a FORMAT; says which there are otherwise.
CLI::Validator format_among(std::vector<std::string> names) {
  // The list is copied into the lambda, which runs during parse(). Just the typed text is lowered,
  // so the names themselves must be lower case. Since check() does not change the value,
  // format_named later receives the spelling the user typed. Whether two formats go together is
  // not judged here: each option is checked by itself.
  return CLI::Validator(
      [names](std::string& text) -> std::string {
        for (const std::string& name : names) {
          if (lower_case(text) == name) return "";
        }
        if (names.size() == 1) return text + " is not " + names[0] + ", the one format here";
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        return "unknown format " + text + "; the formats are " + list;
      },
      "");
}

// Built from kFormats, so a format added there is accepted by --from and --to without a change
// here. The help texts and usage examples in main name formats by hand and do need one.
std::vector<std::string> format_names() {
  std::vector<std::string> names;
  for (const Format format : quendral_cli::kFormats) {
    names.push_back(quendral_cli::format_name(format));
  }
  return names;
}

// One subcommand: its CLI11 command, and the usage line that errors print.
struct Command {
  // Owned by the CLI::App it was added to, so a Command must not outlive that app. Copies of a
  // Command share the pointer and see the same parse results, which commands[] in main relies on.
  CLI::App* app;
  std::string usage;
};

// The new command takes over the parent's formatter at the moment it is added, so app.formatter()
// has to be called before the first use of this function. The footer holds the examples, a blank
// line, then the exit statuses.
Command add_command(CLI::App& app, const char* name, const char* description, const char* usage,
                    const char* examples, const char* statuses) {
  CLI::App* command = app.add_subcommand(name, description);
  command->footer(std::string("Examples:\n") + examples + "\n\n" + statuses);
  return {command, usage};
}

// As in the other add_ helpers, CLI11 keeps a reference to the variable and fills it during
// parse(), so what the pointer refers to must still exist then. In main it is a local declared
// ahead of the commands.
void add_size(CLI::App* command, std::string* size) {
  command->add_option("--size,-s", *size, "frame size WIDTHxHEIGHT, e.g. 1920x1080")
      ->required()
      ->check(kFrameSize);
}

void add_quiet(CLI::App* command, bool* quiet) {
  command->add_flag("--quiet,-q", *quiet, "no progress line");
}

// Names without dashes make these positional, and CLI11 fills positionals in the order they were
// added. INPUT has to come before OUTPUT here or the two files would change places.
void add_files(CLI::App* command, std::string* input, std::string* output, const char* what) {
  command->add_option("INPUT", *input, "input file, - for standard input")
      ->required()
      ->check(non_empty("a file, or - for standard input"));
  command->add_option("OUTPUT", *output, what)
      ->required()
      ->check(non_empty("a file, or - for standard output"));
}

void add_src_stride(CLI::App* command, int64_t* stride, const char* default_text) {
  command
      ->add_option(
          "--src-stride", *stride,
          std::string("bytes from one input row to the next (default: ") + default_text + ")")
      ->check(kPositive);
}

// The options that convert and pack share. Returns --frames, which sets `frames` when given.
CLI::Option* add_stream_options(CLI::App* command, quendral_cli::StreamOptions* options,
                                std::string* size, std::string* layout, std::string* src_layout,
                                std::string* dst_layout, int64_t* frames, const char* src_default,
                                const char* dst_default) {
  add_size(command, size);
  add_layouts(command, layout, src_layout, dst_layout);
  add_src_stride(command, &options->src_stride, src_default);
  command
      ->add_option(
          "--dst-stride", options->dst_stride,
          std::string("bytes from one output row to the next, every plane (default: ") +
              dst_default + ")")
      ->check(kPositive);
  // `frames` is 0 both before parsing and when the option is absent, so its value cannot tell
  // whether it was given. The caller asks the returned option instead and copies the number into
  // its options just in that case.
  CLI::Option* frames_option =
      command->add_option("--frames", *frames, "convert only the first N frames")->check(kPositive);
  add_quiet(command, &options->quiet);
  add_files(command, &options->input, &options->output, "output file, - for standard output");
  return frames_option;
}

// Edits that turn `a` into `b`: insertions, deletions, substitutions.
size_t edit_distance(const std::string& a, const std::string& b) {
  // One row of the Levenshtein table is kept: after pass i, row[j] is the distance from the first
  // i characters of `a` to the first j of `b`. Row 0 is j insertions. For "ab" and "b" the row
  // goes from 0 1 to 1 1 to 2 1, so the result is 1, the deletion of "a".
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // row[j] still belongs to the previous pass until the next statement overwrites it. It is
      // saved because the next column needs it as its diagonal, the cost before a substitution or
      // a match.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first word of `arguments` that looks like an option and is none of `command`'s (nor
// the program's), with the closest known name: one it begins, one that begins it, or
// the nearest within three edits. Nothing when every option is known.
std::optional<std::string> unknown_option(const std::vector<std::string>& arguments,
                                          const CLI::App* command) {
  // Without a command, only the program's own options count as known. CLI11 returns names without
  // their dashes, so these are put back below to compare with the words as typed.
  std::vector<std::string> known = {"--help", "-h", "--version"};
  if (command) {
    for (const CLI::Option* option : command->get_options()) {
      for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
      for (const std::string& name : option->get_snames()) known.push_back("-" + name);
    }
  }
  // The arguments are stored last first for CLI11, so walking backwards meets them in the order
  // they were typed and reports the earliest unknown one.
  for (auto word = arguments.rbegin(); word != arguments.rend(); ++word) {
    // After "--" CLI11 takes the remaining words as positional, even those that begin with a dash.
    // The next line passes over a lone "-", which is standard input or output.
    if (*word == "--") break;
    if (word->size() < 2 || (*word)[0] != '-') continue;
    if ((*word)[1] >= '0' && (*word)[1] <= '9') continue;  // a negative number
    // Cuts off an attached value, so "--frames=10" is looked up as "--frames". Without an equals
    // sign find returns npos and substr keeps the whole word.
    const std::string name = word->substr(0, word->find('='));
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    std::string closest;
    // With the strict comparison below, 4 means at most three edits. A prefix counts as distance
    // 0, and the first name to reach a distance keeps it: for convert, "--src" begins both
    // --src-layout and --src-stride, and the one added first, --src-layout, is suggested.
    size_t best = 4;
    for (const std::string& candidate : known) {
      if (candidate.size() < 3) continue;  // -h, -s, -q: too short to guess from
      const bool prefix = candidate.rfind(name, 0) == 0 || name.rfind(candidate, 0) == 0;
      const size_t distance = prefix ? 0 : edit_distance(name, candidate);
      if (distance < best) {
        best = distance;
        closest = candidate;
      }
    }
    return "unknown option " + name + (closest.empty() ? "" : " (did you mean " + closest + "?)");
  }
  return std::nullopt;
}

// "quendral help [COMMAND]" is "quendral [COMMAND] --help"; "quendral help --help" is the
// help command's own.
std::vector<std::string> arguments_of(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The size test comes first, and the test for an empty word comes before its first character is
  // looked at. "help" alone becomes "--help", and "help convert extra" becomes "convert --help".
  // "help bogus" becomes "bogus --help", which main then refuses as an unknown command instead of
  // showing help.
  if (!arguments.empty() && arguments[0] == "help" &&
      (arguments.size() == 1 || arguments[1].empty() || arguments[1][0] != '-')) {
    arguments.erase(arguments.begin());
    if (arguments.size() > 1) arguments.resize(1);
    arguments.push_back("--help");
  }
  std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
  return arguments;
}

// The message, the usage line and where to read more: a command's help, or the program's.
int usage_error(const std::string& message, const std::string& usage, const CLI::App* command) {
  // Goes to stderr because standard output may be carrying frames to another program. The function
  // returns the exit status, so main can end with its result directly.
  fprintf(stderr, "quendral: %s\nusage: %s\n", message.c_str(), usage.c_str());
  if (command) {
    fprintf(stderr, "Try 'quendral %s --help' for its options and examples.\n",
            command->get_name().c_str());
  } else {
    fprintf(stderr, "Try 'quendral --help' for the commands.\n");
  }
  return quendral_cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before anything opens a file: POSIX open() returns the lowest free descriptor, so
  // a file opened while 1 or 2 is closed would take that number and receive what is printed to
  // stdout or stderr.
  quendral_cli::open_closed_standard_streams();
  // Installed before a command can run, since OutputFile promises that its temporary is removed on
  // SIGINT, SIGTERM and SIGHUP as well.
  quendral_cli::install_signal_handlers();

  CLI::App app{
      "Converts packed 10-bit frames (four samples in five bytes, least significant bit "
      "first; 4:2:0 nv12-10le40 and 4:2:2 nv16-10le40) into 16-bit and 8-bit, semi-planar and "
      "planar frames (p010, i010, nv12, i420 and their 4:2:2 p210, i210, nv16, i422), packs "
      "those back, and shows frames as pictures.",
      "quendral"};
  app.formatter(std::make_shared<HelpFormatter>());  // before the commands, which inherit it
  app.footer(kExitStatuses);
  // Exactly one command per run. This is what lets the commands share the variables below:
  // convert, pack and preview bind their --size to the same string, and just one of them can fill
  // it.
  app.require_subcommand(1);
  app.set_version_flag("--version", QUENDRAL_VERSION);

  // Options of every command, kept here for the one command that runs.
  std::string size;
  std::string layout, src_layout, dst_layout;
  int64_t frames = 0;
  std::string from, to;
  const std::vector<std::string> formats = format_names();

  quendral_cli::ConvertOptions convert;
  const Command convert_command = add_command(
      app, "convert",
      "packed 10-bit frames into another of the library's formats: nv12-10le40 into p010 "
      "(16-bit words, sample x 64), i010 (16-bit words, the sample itself, planar), nv12 or "
      "i420 (bytes: the top eight bits, truncated, with no rounding or dither, as GStreamer's "
      "videoconvert dither=none); nv16-10le40 into p210, i210, nv16 or i422 likewise",
      "quendral convert --size WxH [--from FORMAT] --to FORMAT [options] INPUT OUTPUT",
      "  quendral convert -s 1920x1080 --to p010 --threads 4 in.packed10 out.p010\n"
      "  quendral convert -s 1920x1080 --to nv12 --src-stride 2432 in.packed10 out.nv12\n"
      "  quendral convert -s 1280x720 --from nv16-10le40 --to i210 a.nv16_10le40 a.i210\n"
      "  quendral convert --src-layout gst -s 853x481 --to i010 gst.nv12_10le40 o.i010\n"
      "  ... | quendral convert -s 1920x1080 --to i420 - - | ...",
      kConvertStatuses);
  CLI::Option* convert_from =
      convert_command.app
          ->add_option("--from", from, "input format: nv12-10le40 (default) or nv16-10le40")
          ->type_name("FORMAT")
          ->check(format_among(formats));
  convert_command.app
      ->add_option("--to", to,
                   "output format: p010, i010, nv12, i420 (from nv12-10le40); p210, i210, "
                   "nv16, i422 (from nv16-10le40)")
      ->type_name("FORMAT")
      ->required()
      ->check(format_among(formats));
  // The packed strides named here differ when WIDTH is not a multiple of 4. At 853, ceil(8530 / 8)
  // is 1067 bytes while ceil(853 / 4) x 5 is 214 x 5 = 1070. At 1920 both are 2400.
  CLI::Option* convert_frames = add_stream_options(
      convert_command.app, &convert, &size, &layout, &src_layout, &dst_layout, &frames,
      "the layout's: ceil(10 x WIDTH / 8) for library and tight, ceil(WIDTH / 4) x 5 for gst",
      "the layout's; tight rows for library and tight, rounded up to 4 bytes for gst");
  // Bound straight to the options struct, so without --threads the value ConvertOptions starts
  // with stays. The check admits 1, 2 and 4 and refuses 3.
  convert_command.app
      ->add_option("--threads", convert.threads,
                   "convert each frame as 1, 2 (halves) or 4 (quarters) slices at once")
      ->check(CLI::IsMember({1, 2, 4}));

  quendral_cli::PackOptions pack;
  // By the rules in this description, the 10-bit sample 940 comes from a p010 word of 60160 (940 x
  // 64), an i010 word of 940 or an 8-bit sample of 235.
  const Command pack_command = add_command(
      app, "pack",
      "16-bit and 8-bit frames into packed 10-bit frames: p010, i010, nv12 or i420 into "
      "nv12-10le40, p210, i210, nv16 or i422 into nv16-10le40. A sample is the ten high bits "
      "of a p010 or p210 word, the ten low bits of an i010 or i210 word, and an 8-bit sample "
      "times 4 (16 to 235 become 64 to 940)",
      "quendral pack --size WxH [--from FORMAT] [--to FORMAT] [options] INPUT OUTPUT",
      "  quendral pack -s 1920x1080 capture.p010 capture.packed10\n"
      "  quendral pack -s 1920x1080 --frames 10 --src-stride 4096 in.p010 ten.packed10\n"
      "  quendral pack -s 3840x2160 --from i010 decoded.i010 decoded.nv12_10le40\n"
      "  quendral pack -s 1280x720 --from i422 a.i422 a.nv16_10le40\n"
      "  ... | quendral pack -s 1920x1080 --from i420 - - | ...",
      kPackStatuses);
  CLI::Option* pack_from =
      pack_command.app
          ->add_option("--from", from,
                       "input format: p010 (default), i010, nv12, i420 (4:2:0); p210, i210, "
                       "nv16, i422 (4:2:2)")
          ->type_name("FORMAT")
          ->check(format_among(formats));
  CLI::Option* pack_to =
      pack_command.app
          ->add_option("--to", to,
                       "output format: nv12-10le40 for 4:2:0 input, nv16-10le40 for 4:2:2 "
                       "(the default: the one of the input's chroma)")
          ->type_name("FORMAT")
          ->check(format_among(formats));
  CLI::Option* pack_frames = add_stream_options(
      pack_command.app, &pack, &size, &layout, &src_layout, &dst_layout, &frames,
      "the layout's; rows exactly their bytes for library and tight, rounded up to 4 bytes "
      "for gst",
      "the layout's: ceil(10 x WIDTH / 8) for library and tight, ceil(WIDTH / 4) x 5 for gst");

  quendral_cli::PreviewOptions preview;
  const Command preview_command = add_command(
      app, "preview",
      "one frame as a PNG picture (BT.709 limited range, chroma upsampled), of any of the "
      "library's formats",
      "quendral preview --size WxH [--from FORMAT] [options] INPUT OUT.png",
      "  quendral preview -s 1920x1080 --frame 5 capture.packed10 frame5.png\n"
      "  quendral preview -s 1920x1080 --from nv12 --src-stride 2048 in.nv12 nv12.png\n"
      "  quendral preview --layout gst -s 853x481 gst.nv12_10le40 first.png",
      kPreviewStatuses);
  add_size(preview_command.app, &size);
  CLI::Option* preview_from =
      preview_command.app
          ->add_option("--from,--format", from,
                       "input format, any of the library's: nv12-10le40 (default), "
                       "nv16-10le40, p010, p210, i010, i210, nv12, nv16, i420, i422")
          ->type_name("FORMAT")
          ->check(format_among(formats));
  add_layouts(preview_command.app, &layout, &src_layout, nullptr);
  add_src_stride(preview_command.app, &preview.src_stride, "the layout's");
  preview_command.app->add_option("--frame", preview.frame, "which frame, counted from 0")
      ->check(CLI::NonNegativeNumber);
  add_quiet(preview_command.app, &preview.quiet);
  add_files(preview_command.app, &preview.input, &preview.output,
            "PNG file (a name ending in .png), - for standard output");
  // Looks the option up by the name add_files gave it; CLI11 throws if the two differ. The check
  // is added after the one for an empty name and the first failure is reported, so an empty
  // OUT.png gets that message and not this one.
  preview_command.app->get_option("OUTPUT")->check(kPngName);

  quendral_cli::DemoOptions demo;
  const Command demo_command = add_command(
      app, "demo",
      "convert a built-in 1920x1080 test frame both ways, write the frames and pictures, check "
      "the round trip and measure the speed",
      "quendral demo [DIR]", "  quendral demo\n  quendral demo /tmp/quendral-demo", kDemoStatuses);
  // Not required, unlike the files of the other commands: without DIR, demo.directory keeps the
  // value DemoOptions starts with.
  demo_command.app->add_option("DIR", demo.directory, "where to write (default: ./quendral-demo)");

  // Listed with the others; "quendral help [COMMAND]" itself is read as "[COMMAND] --help"
  // (arguments_of), so only "quendral help --help" and bad options reach this command.
  std::string help_topic;
  const Command help_command = add_command(
      app, "help", "the commands, or one COMMAND's options and examples (as COMMAND --help)",
      "quendral help [COMMAND]", "  quendral help\n  quendral help convert", kHelpStatuses);
  help_command.app->add_option("COMMAND", help_topic, "convert, pack, preview or demo");

  // Used to recognise the command's name before parsing and to find the parsed command after an
  // error. One that was added to `app` but left out here would be refused as unknown before CLI11
  // saw it.
  const Command commands[] = {convert_command, pack_command, preview_command, demo_command,
                              help_command};
  const std::string usage = "quendral convert|pack|preview|demo|help [options] ...";
  std::vector<std::string> arguments = arguments_of(argc, argv);
  // Checked ahead of parse() so that a bare "quendral" gets the usual three-line error and status
  // 2.
  if (arguments.empty()) return usage_error("no command given", usage, nullptr);
  // The first word that is not an option names the command: the program itself has only
  // --help and --version.
  for (auto word = arguments.rbegin(); word != arguments.rend(); ++word) {
    // Only the first word that is not an option is judged, then the loop ends: in "convert in.p010
    // out" the file names are not compared with the commands. If there is no such word, as in
    // "--version", the decision is left to parse().
    if (word->empty() || (*word)[0] == '-') continue;
    const auto named = [&](const Command& command) { return command.app->get_name() == *word; };
    if (std::none_of(std::begin(commands), std::end(commands), named)) {
      return usage_error("unknown command '" + *word + "'; the commands are " + kCommandNames,
                         usage, nullptr);
    }
    break;
  }

  const std::vector<std::string> given = arguments;  // parse() takes them off as it goes
  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a request for help or the version by throwing as well, with exit code 0.
    // app.exit prints the text asked for and returns that code, so this has to be handled before
    // the errors.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    // Stays null when parsing failed before it reached a command. The message then carries the
    // general usage line, and unknown_option knows just the program's own options.
    const Command* parsed = nullptr;
    for (const Command& command : commands) {
      if (command.app->parsed()) parsed = &command;
    }
    // An option the command does not have is named as such, whatever CLI11 made of it.
    const std::optional<std::string> unknown =
        unknown_option(given, parsed ? parsed->app : nullptr);
    const std::string message = unknown ? *unknown : e.what();
    return parsed ? usage_error(message, parsed->usage, parsed->app)
                  : usage_error(message, usage, nullptr);
  }

  // Reached only after a successful parse, so required options are present and the validators have
  // passed. The commands run inside the callback, and main's exit status comes back through
  // run_reporting_failures.
  return quendral_cli::run_reporting_failures([&] {
    // What the three frame commands share, from the options given.
    const auto stream = [&](quendral_cli::StreamOptions* options, const CLI::Option* from_option) {
      options->size = *quendral_cli::parse_frame_size(size);
      // An option tests true when it was on the command line. Otherwise options->from keeps its
      // struct's default, which is how commands with different defaults can share the one `from`
      // string. from_given separates an explicit --from from a default that names the same format.
      if (*from_option) {
        options->from = *quendral_cli::format_named(from);
        options->from_given = true;
      }
      options->src_layout = layout_given(src_layout, layout);
      // preview has no --dst-layout, so dst_layout is empty there and this side simply follows
      // --layout.
      options->dst_layout = layout_given(dst_layout, layout);
    };
    // A command tests true when it was the one parsed, and require_subcommand(1) lets just one be.
    // convert reads `to` without a test because its --to is required.
    if (*convert_command.app) {
      stream(&convert, convert_from);
      convert.to = *quendral_cli::format_named(to);
      if (*convert_frames) convert.frames = frames;
      return quendral_cli::run_convert(convert);
    }
    if (*pack_command.app) {
      stream(&pack, pack_from);
      // --to is optional for pack, so `to` may be empty here, and dereferencing format_named's
      // result relies on a name that format_among accepted. Without the option pack.to is left as
      // it was.
      if (*pack_to) pack.to = *quendral_cli::format_named(to);
      if (*pack_frames) pack.frames = frames;
      return quendral_cli::run_pack(pack);
    }
    if (*preview_command.app) {
      stream(&preview, preview_from);
      return quendral_cli::run_preview(preview);
    }
    if (*demo_command.app) return quendral_cli::run_demo(demo);
    fputs(app.help().c_str(), stdout);  // "help" reached some other way: the commands
    return static_cast<int>(quendral_cli::kExitOk);
  });
}
