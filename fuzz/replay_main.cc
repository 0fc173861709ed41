// Runs fuzz inputs without libFuzzer, for compilers and targets that have none (g++, the
// ARM builds under qemu): every file named, and every file in every directory named, in
// name order, through LLVMFuzzerTestOneInput.

// Large-file interfaces, so that stat and readdir work on 32-bit targets too.
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool read_file(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes->clear();
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes->insert(bytes->end(), buffer, buffer + n);
  fclose(f);
  return true;
}

std::vector<std::string> files_in(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) return {path};
  std::vector<std::string> files;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string full = path + "/" + name;
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(full);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...\n", argv[0]);
    return 2;
  }
  size_t inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::vector<std::string> files = files_in(argv[i]);
    if (files.empty()) {
      fprintf(stderr, "%s: no inputs\n", argv[i]);
      return 2;
    }
    for (const std::string& file : files) {
      std::vector<uint8_t> bytes;
      if (!read_file(file, &bytes)) {
        perror(file.c_str());
        return 2;
      }
      printf("%s\n", file.c_str());  // before the call: the last name seen is the culprit
      fflush(stdout);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());  // aborts on a mismatch
      ++inputs;
    }
  }
  printf("replayed %zu inputs, no mismatch\n", inputs);
  return 0;
}
