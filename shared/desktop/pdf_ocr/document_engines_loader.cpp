#include "shared/desktop/pdf_ocr/document_engines_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vorla::desktop {

const engines::DocumentEngines* loadDocumentEngines(const std::vector<std::string>& candidates) {
  std::string reason;
  for (const auto& path : candidates) {
    if (::access(path.c_str(), R_OK) != 0) continue;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* error = ::dlerror();
      reason = error ? error : path;
      continue;
    }
    using Entry = const engines::DocumentEngines* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(module, "vorla_document_engines"));
    if (entry) return entry();
    reason = path + " has no document engines";
  }
  if (reason.empty()) reason = std::string(kDocumentEnginesModule) + " was not found";
  std::fprintf(stderr, "vorla: the PDF and text recognition engines could not be loaded: %s\n", reason.c_str());
  return nullptr;
}

#if defined(VORLA_DOCUMENT_ENGINES_LINKED)

// A program that links the engines in (the fuzz target) uses them as they are.
const engines::DocumentEngines* documentEngines() { return vorla_document_engines(); }

#else

namespace {

std::string programFolder() {
  std::vector<char> path(4096);
  const auto length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  std::string program(path.data(), static_cast<std::size_t>(length));
  const auto slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

const engines::DocumentEngines* load() {
  // Only these two absolute paths: the loader's search path and the environment never choose
  // the code that reads the user's documents.
  std::vector<std::string> candidates;
  if (const auto folder = programFolder(); !folder.empty()) {
    candidates.push_back(folder + "/" + kDocumentEnginesModule);
  }
  candidates.push_back(VORLA_DOCUMENT_ENGINES_MODULE);
  return loadDocumentEngines(candidates);
}

}  // namespace

const engines::DocumentEngines* documentEngines() {
  // Never unloaded: tesseract keeps process-wide caches its engines use until the process ends.
  static const engines::DocumentEngines* const loaded = load();
  return loaded;
}

#endif

}  // namespace vorla::desktop
