// quendral: packed 10-bit 4:2:0 frame files to P010 or NV12 and back, pictures of frames
// and a demo. The command line is parsed here; the subcommands live in commands.cc and
// demo.cc.
#include <ctype.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <string>

#include "commands.h"
#include "errors.h"
#include "frame_io.h"

namespace {

using quendral_cli::Format;

const char kExitStatuses[] =
    "Exit status: 0 done; 1 a check failed (demo) or out of memory; 2 bad command line, or an\n"
    "OUTPUT that is the input; 3 --size and the strides do not describe the input (not a whole\n"
    "number of frames, fewer frames than asked for, a stride shorter than a row); 4 the input\n"
    "cannot be read; 5 the output cannot be written (a full disk included). A file OUTPUT\n"
    "appears only when complete.";

// A name that CLI::IsMember has already accepted, in any case.
Format format_named(std::string name) {
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (name == "p010") return Format::kP010;
  if (name == "nv12") return Format::kNv12;
  return Format::kPacked10;
}

CLI::Option* add_size(CLI::App* command, std::string* size) {
  return command->add_option("--size,-s", *size, "frame size WIDTHxHEIGHT, e.g. 1920x1080")
      ->required();
}

void add_files(CLI::App* command, std::string* input, std::string* output, const char* what) {
  command->add_option("INPUT", *input, "input file, - for standard input")->required();
  command->add_option("OUTPUT", *output, what)->required();
}

}  // namespace

int main(int argc, char** argv) {
  quendral_cli::install_signal_handlers();

  CLI::App app{
      "Converts packed 10-bit 4:2:0 frames (four samples in five bytes, least "
      "significant bit first) to P010 or NV12, and back.",
      "quendral"};
  app.footer(kExitStatuses);
  app.require_subcommand(1);
  app.set_version_flag("--version", QUENDRAL_VERSION);

  std::string size;
  int64_t frames = 0;

  quendral_cli::ConvertOptions convert;
  CLI::App* convert_command = app.add_subcommand(
      "convert", "packed 10-bit frames to P010 (16-bit words, sample x 64) or NV12 (sample >> 2)");
  add_size(convert_command, &size);
  std::string to;
  convert_command->add_option("--to", to, "output format")
      ->required()
      ->check(CLI::IsMember({"p010", "nv12"}, CLI::ignore_case));
  convert_command
      ->add_option("--src-stride", convert.src_stride,
                   "bytes from one input row to the next (default: ceil(10 x WIDTH / 8))")
      ->check(CLI::PositiveNumber);
  convert_command
      ->add_option("--dst-stride", convert.dst_stride,
                   "bytes from one output row to the next (default: 2 x WIDTH or WIDTH)")
      ->check(CLI::PositiveNumber);
  CLI::Option* frames_option =
      convert_command->add_option("--frames", frames, "convert only the first N frames")
          ->check(CLI::PositiveNumber);
  convert_command
      ->add_option("--threads", convert.threads,
                   "convert each frame as 1, 2 (halves) or 4 (quarters) slices at once")
      ->check(CLI::IsMember({1, 2, 4}));
  convert_command->add_flag("--quiet,-q", convert.quiet, "no progress line");
  add_files(convert_command, &convert.input, &convert.output, "output file, - for standard output");

  quendral_cli::PackOptions pack;
  std::string from = "p010";
  CLI::App* pack_command = app.add_subcommand(
      "pack", "P010 frames to packed 10-bit frames (the ten high bits of each word)");
  add_size(pack_command, &size);
  pack_command->add_option("--from", from, "input format (default: p010)")
      ->check(CLI::IsMember({"p010"}, CLI::ignore_case));
  pack_command->add_flag("--quiet,-q", pack.quiet, "no progress line");
  add_files(pack_command, &pack.input, &pack.output, "output file, - for standard output");

  quendral_cli::PreviewOptions preview;
  CLI::App* preview_command = app.add_subcommand(
      "preview", "one frame as a PNG picture (BT.709 limited range, chroma upsampled)");
  add_size(preview_command, &size);
  std::string format = "packed10";
  preview_command->add_option("--format", format, "input format (default: packed10)")
      ->check(CLI::IsMember({"packed10", "p010", "nv12"}, CLI::ignore_case));
  preview_command->add_option("--frame", preview.frame, "which frame, counted from 0")
      ->check(CLI::NonNegativeNumber);
  add_files(preview_command, &preview.input, &preview.output, "PNG file, - for standard output");

  quendral_cli::DemoOptions demo;
  CLI::App* demo_command = app.add_subcommand(
      "demo",
      "convert a built-in 1920x1080 test frame both ways, write the frames and pictures, check "
      "the round trip and measure the speed");
  demo_command->add_option("DIR", demo.directory, "where to write (default: ./quendral-demo)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? quendral_cli::kExitOk : quendral_cli::kExitUsage;
  }

  try {
    if (*convert_command) {
      convert.size = quendral_cli::parse_frame_size(size);
      convert.to = format_named(to);
      if (*frames_option) convert.frames = frames;
      return quendral_cli::run_convert(convert);
    }
    if (*pack_command) {
      pack.size = quendral_cli::parse_frame_size(size);
      pack.from = format_named(from);
      return quendral_cli::run_pack(pack);
    }
    if (*preview_command) {
      preview.size = quendral_cli::parse_frame_size(size);
      preview.format = format_named(format);
      return quendral_cli::run_preview(preview);
    }
    return quendral_cli::run_demo(demo);
  } catch (const quendral_cli::Failure& failure) {
    fprintf(stderr, "quendral: %s\n", failure.what());
    return failure.status();
  }
}
