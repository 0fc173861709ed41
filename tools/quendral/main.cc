// quendral: packed 10-bit 4:2:0 frame files to P010 or NV12 and back, pictures of frames
// and a demo. The command line is parsed here; the subcommands live in commands.cc and
// demo.cc.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "signals.h"

namespace {

using quendral_cli::Format;
using quendral_cli::Layout;

const char kExitStatuses[] =
    "Exit status: 0 done; 1 a check failed (demo), or memory or threads ran out; 2 bad command\n"
    "line, or an OUTPUT that is the input; 3 --size and the strides do not describe the input\n"
    "(not a whole number of frames, fewer frames than asked for, a stride shorter than a row);\n"
    "4 the input cannot be read; 5 the output cannot be written (a full disk included). A file\n"
    "OUTPUT appears only when complete.\n"
    "'quendral help COMMAND' or 'quendral COMMAND --help' describes one command.";

const char kExitStatusPointer[] =
    "Exit status: 0 done, 2 a bad command line; 'quendral --help' lists every status.";

const char kCommandNames[] = "convert, pack, preview and demo";

// Accepts a whole number from 1 up to the largest int64_t; says so, with what was given,
// otherwise.
const CLI::Validator kPositive(
    [](std::string& text) -> std::string {
      const bool digits =
          !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
      errno = 0;
      if (digits && strtoll(text.c_str(), nullptr, 10) >= 1 && errno == 0) return "";
      return "expected a whole number of 1 or more, not " + text;
    },
    "N>0");

// Accepts a name that is not empty.
CLI::Validator non_empty(const char* what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        return text.empty() ? std::string("an empty name; give ") + what : "";
      },
      "");
}

const CLI::Validator kFrameSize(
    [](std::string& text) -> std::string {
      if (quendral_cli::parse_frame_size(text)) return "";
      return "expected WIDTHxHEIGHT with both positive, e.g. 1920x1080, not " + text;
    },
    "WxH");

void add_layout(CLI::App* command, std::string* layout) {
  command
      ->add_option("--layout", *layout,
                   "library (default): H + H/2 rows at one stride, tight rows; gst: as "
                   "GStreamer lays out NV12_10LE40, P010_10LE and NV12 (luma rows padded to "
                   "even, ceil(H/2) chroma rows, its strides)")
      ->check(CLI::IsMember({"library", "gst"}, CLI::ignore_case));
}

std::string lower_case(std::string name) {
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return name;
}

// Names that CLI::IsMember has already accepted, in any case.
Format format_named(const std::string& name) {
  if (lower_case(name) == "p010") return Format::kP010;
  if (lower_case(name) == "nv12") return Format::kNv12;
  return Format::kPacked10;
}

Layout layout_named(const std::string& name) {
  return lower_case(name) == "gst" ? Layout::kGstreamer : Layout::kLibrary;
}

// One subcommand: its CLI11 command, and the usage line that errors print.
struct Command {
  CLI::App* app;
  std::string usage;
};

Command add_command(CLI::App& app, const char* name, const char* description, const char* usage,
                    const char* examples) {
  CLI::App* command = app.add_subcommand(name, description);
  command->footer(std::string("Examples:\n") + examples + "\n\n" + kExitStatusPointer);
  return {command, usage};
}

void add_size(CLI::App* command, std::string* size) {
  command->add_option("--size,-s", *size, "frame size WIDTHxHEIGHT, e.g. 1920x1080")
      ->required()
      ->check(kFrameSize);
}

void add_quiet(CLI::App* command, bool* quiet) {
  command->add_flag("--quiet,-q", *quiet, "no progress line");
}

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
                                std::string* size, std::string* layout, int64_t* frames,
                                const char* src_default, const char* dst_default) {
  add_size(command, size);
  add_layout(command, layout);
  add_src_stride(command, &options->src_stride, src_default);
  command
      ->add_option(
          "--dst-stride", options->dst_stride,
          std::string("bytes from one output row to the next (default: ") + dst_default + ")")
      ->check(kPositive);
  CLI::Option* frames_option =
      command->add_option("--frames", *frames, "convert only the first N frames")->check(kPositive);
  add_quiet(command, &options->quiet);
  add_files(command, &options->input, &options->output, "output file, - for standard output");
  return frames_option;
}

// "quendral help [COMMAND]" is "quendral [COMMAND] --help".
std::vector<std::string> arguments_of(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "help") {
    arguments.erase(arguments.begin());
    if (arguments.size() > 1) arguments.resize(1);
    arguments.push_back("--help");
  }
  std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
  return arguments;
}

// The message, the usage line and where to read more: a command's help, or the program's.
int usage_error(const std::string& message, const std::string& usage, const CLI::App* command) {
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
  quendral_cli::open_closed_standard_streams();
  quendral_cli::install_signal_handlers();

  CLI::App app{
      "Converts packed 10-bit 4:2:0 frames (four samples in five bytes, least "
      "significant bit first) to P010 or NV12, and back.",
      "quendral"};
  app.footer(kExitStatuses);
  app.require_subcommand(1);
  app.set_version_flag("--version", QUENDRAL_VERSION);

  // Options of every command, kept here for the one command that runs.
  std::string size;
  std::string layout = "library";
  int64_t frames = 0;

  quendral_cli::ConvertOptions convert;
  const Command convert_command = add_command(
      app, "convert",
      "packed 10-bit frames to P010 (16-bit words, sample x 64) or NV12 (sample >> 2)",
      "quendral convert --size WxH --to p010|nv12 [options] INPUT OUTPUT",
      "  quendral convert -s 1920x1080 --to p010 --threads 4 capture.packed10 capture.p010\n"
      "  quendral convert -s 1920x1080 --to nv12 --src-stride 2432 - out.nv12 <capture.packed10\n"
      "  quendral convert --layout gst -s 853x481 --to p010 gst.nv12_10le40 gst.p010_10le");
  std::string to;
  convert_command.app->add_option("--to", to, "output format")
      ->required()
      ->check(CLI::IsMember({"p010", "nv12"}, CLI::ignore_case));
  CLI::Option* convert_frames =
      add_stream_options(convert_command.app, &convert, &size, &layout, &frames,
                         "the layout's: ceil(10 x WIDTH / 8) or ceil(WIDTH / 4) x 5",
                         "the layout's: 2 x WIDTH or WIDTH, rounded up to 4 for gst");
  convert_command.app
      ->add_option("--threads", convert.threads,
                   "convert each frame as 1, 2 (halves) or 4 (quarters) slices at once")
      ->check(CLI::IsMember({1, 2, 4}));

  quendral_cli::PackOptions pack;
  std::string from = "p010";
  const Command pack_command = add_command(
      app, "pack", "P010 frames to packed 10-bit frames (the ten high bits of each word)",
      "quendral pack --size WxH [options] INPUT OUTPUT",
      "  quendral pack -s 1920x1080 capture.p010 capture.packed10\n"
      "  quendral pack -s 1920x1080 --frames 10 --src-stride 4096 - first10.packed10 <big.p010");
  pack_command.app->add_option("--from", from, "input format (default: p010)")
      ->check(CLI::IsMember({"p010"}, CLI::ignore_case));
  CLI::Option* pack_frames = add_stream_options(pack_command.app, &pack, &size, &layout, &frames,
                                                "the layout's", "the layout's");

  quendral_cli::PreviewOptions preview;
  bool preview_quiet = false;
  const Command preview_command = add_command(
      app, "preview", "one frame as a PNG picture (BT.709 limited range, chroma upsampled)",
      "quendral preview --size WxH [options] INPUT OUT.png",
      "  quendral preview -s 1920x1080 --frame 5 capture.packed10 frame5.png\n"
      "  quendral preview -s 1920x1080 --format nv12 --src-stride 2048 capture.nv12 first.png\n"
      "  quendral preview --layout gst -s 853x481 gst.nv12_10le40 first.png");
  add_size(preview_command.app, &size);
  std::string format = "packed10";
  preview_command.app->add_option("--format", format, "input format (default: packed10)")
      ->check(CLI::IsMember({"packed10", "p010", "nv12"}, CLI::ignore_case));
  add_layout(preview_command.app, &layout);
  add_src_stride(preview_command.app, &preview.src_stride, "the layout's");
  preview_command.app->add_option("--frame", preview.frame, "which frame, counted from 0")
      ->check(CLI::NonNegativeNumber);
  add_quiet(preview_command.app, &preview_quiet);
  add_files(preview_command.app, &preview.input, &preview.output,
            "PNG file, - for standard output");

  quendral_cli::DemoOptions demo;
  const Command demo_command = add_command(
      app, "demo",
      "convert a built-in 1920x1080 test frame both ways, write the frames and pictures, check "
      "the round trip and measure the speed",
      "quendral demo [DIR]", "  quendral demo\n  quendral demo /tmp/quendral-demo");
  demo_command.app->add_option("DIR", demo.directory, "where to write (default: ./quendral-demo)");

  const Command commands[] = {convert_command, pack_command, preview_command, demo_command};
  const std::string usage = "quendral convert|pack|preview|demo [options] ...";
  std::vector<std::string> arguments = arguments_of(argc, argv);
  if (arguments.empty()) return usage_error("no command given", usage, nullptr);
  // The first word that is not an option names the command: the program itself has only
  // --help and --version.
  for (auto word = arguments.rbegin(); word != arguments.rend(); ++word) {
    if (word->empty() || (*word)[0] == '-') continue;
    const auto named = [&](const Command& command) { return command.app->get_name() == *word; };
    if (std::none_of(std::begin(commands), std::end(commands), named)) {
      return usage_error("unknown command '" + *word + "'; the commands are " + kCommandNames,
                         usage, nullptr);
    }
    break;
  }

  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    for (const Command& command : commands) {
      if (command.app->parsed()) {
        return usage_error(e.what(), command.usage, command.app);
      }
    }
    return usage_error(e.what(), usage, nullptr);
  }

  return quendral_cli::run_reporting_failures([&] {
    if (*convert_command.app) {
      convert.size = *quendral_cli::parse_frame_size(size);
      convert.layout = layout_named(layout);
      convert.to = format_named(to);
      if (*convert_frames) convert.frames = frames;
      return quendral_cli::run_convert(convert);
    }
    if (*pack_command.app) {
      pack.size = *quendral_cli::parse_frame_size(size);
      pack.layout = layout_named(layout);
      pack.from = format_named(from);
      if (*pack_frames) pack.frames = frames;
      return quendral_cli::run_pack(pack);
    }
    if (*preview_command.app) {
      preview.size = *quendral_cli::parse_frame_size(size);
      preview.layout = layout_named(layout);
      preview.format = format_named(format);
      return quendral_cli::run_preview(preview);
    }
    return quendral_cli::run_demo(demo);
  });
}
