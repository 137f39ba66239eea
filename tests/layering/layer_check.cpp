// Checks the layers against the graph the build declares (cmake/layers.cmake
// writes it to layers.txt in the build folder):
//
// - the graph names known layers and has no cycle;
// - each layer's library links exactly the layers the graph says it uses;
// - every folder of the repository that holds code is a layer or is named as
//   outside the layers;
// - every file of a layer, headers and sources in nested folders too, reaches
//   only its own layer and the layers below it in the graph. The compiler
//   itself says what a file reaches: each file is run through it with -M -MG
//   and the include roots of those layers alone, so a quoted, angled or
//   relative include of any other layer's file is seen, found or not;
// - no layer's library needs a symbol that only a layer outside its reach
//   defines (nm's lists of the libraries), which catches a call into another
//   layer through a declaration written by hand. The build catches it too:
//   it links each layer alone (tamber_<layer>_alone).
//
// Usage: layer_check <layers.txt> <source root> <C++ compiler> <nm>
// Exit status 0 when everything follows the graph, 1 with a line per fault.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
  std::string name;
  fs::path source;
  fs::path includeRoot;
  std::vector<std::string> uses;   // as declared
  std::set<std::string> links;     // tamber_* libraries the library links, without the prefix
  fs::path library;                // the static library file
};

struct Graph {
  std::vector<Layer> layers;
  std::set<std::string> outside;
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool readGraph(const fs::path& file, Graph& graph) {
  std::ifstream in(file);
  if (!in) {
    std::cout << file.string() << ": cannot be read (configure the build first)\n";
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    auto f = splitTabs(line);
    if (f.size() == 2 && f[0] == "outside") {
      for (auto& w : words(f[1])) graph.outside.insert(w);
    } else if (f.size() == 6) {
      Layer layer{f[0], f[1], f[2], words(f[3]), {}, f[5]};
      for (auto& w : words(f[4]))
        if (w.rfind("tamber_", 0) == 0) layer.links.insert(w.substr(7));
      graph.layers.push_back(layer);
    } else {
      std::cout << file.string() << ": a line that is not part of a layer graph: " << line << "\n";
      return false;
    }
  }
  if (graph.layers.empty()) std::cout << file.string() << ": no layers\n";
  return !graph.layers.empty();
}

// Each layer with every layer it may reach (itself and what it uses, in turn).
// Unknown names and cycles are faults.
std::map<std::string, std::set<std::string>> reachable(const Graph& graph, int& faults) {
  std::map<std::string, const Layer*> byName;
  for (auto& l : graph.layers) byName[l.name] = &l;
  std::map<std::string, std::set<std::string>> reach;
  std::map<std::string, int> state;  // 1 visiting, 2 done
  std::function<void(const Layer&)> visit = [&](const Layer& l) {
    state[l.name] = 1;
    std::set<std::string> r{l.name};
    for (auto& u : l.uses) {
      auto it = byName.find(u);
      if (it == byName.end()) {
        std::cout << "layer " << l.name << " uses " << u << ", which is not a layer\n";
        ++faults;
        continue;
      }
      if (state[u] == 1) {
        std::cout << "the graph has a cycle: " << l.name << " uses " << u << ", which reaches " << l.name << "\n";
        ++faults;
        continue;
      }
      if (state[u] == 0) visit(*it->second);
      r.insert(reach[u].begin(), reach[u].end());
    }
    reach[l.name] = r;
    state[l.name] = 2;
  };
  for (auto& l : graph.layers)
    if (state[l.name] == 0) visit(l);
  return reach;
}

std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "nothing" : out;
}

bool isCode(const fs::path& p) {
  auto ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".c";
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; its standard output (and error), or false when it
// cannot run or fails.
bool run(const std::string& command, std::string& output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  int status = pclose(pipe);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The names of the external symbols a library defines, or needs
// (`undefined`), as nm lists them.
bool symbols(const std::string& nm, const fs::path& library, bool undefined, std::set<std::string>& out) {
  std::string output;
  if (!run(quoted(nm) + " -g -P " + (undefined ? "--undefined-only " : "--defined-only ") +
               quoted(library.string()) + " 2>&1",
           output))
    return false;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // "name type [value size]"; the archive's member lines end with ':'.
    auto w = words(line);
    if (w.size() >= 2 && w[0].back() != ':') out.insert(w[0]);
  }
  return true;
}

// The dependency list the compiler gives for one file, as written by -MM -MG:
// found files with their paths, missing ones as they were named.
bool compilerDependencies(const std::string& compiler, const fs::path& file, const std::vector<fs::path>& roots,
                          std::vector<std::string>& deps, std::string& error) {
  std::string command = quoted(compiler) + " -std=c++20 -x c++ -M -MG";
  for (auto& r : roots) command += " -I" + quoted(r.string());
  command += " " + quoted(file.string()) + " 2>&1";
  std::string output;
  if (!run(command, output)) {
    error = "the compiler failed: " + output;
    return false;
  }
  // "target.o: a.cpp b.h \<newline> c.h"; a blank in a name is written "\ ".
  auto colon = output.find(": ");
  if (colon == std::string::npos) {
    error = "no dependency list: " + output;
    return false;
  }
  std::string current;
  for (size_t i = colon + 2; i < output.size(); ++i) {
    char c = output[i];
    if (c == '\\' && i + 1 < output.size() && output[i + 1] == '\n') {
      ++i;
    } else if (c == '\\' && i + 1 < output.size() && output[i + 1] == ' ') {
      current += ' ';
      ++i;
    } else if (c == ' ' || c == '\n' || c == '\t') {
      if (!current.empty()) deps.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) deps.push_back(current);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: layer_check <layers.txt> <source root> <C++ compiler> <nm>\n";
    return 2;
  }
  Graph graph;
  if (!readGraph(argv[1], graph)) return 1;
  const fs::path sourceRoot = fs::canonical(argv[2]);
  const std::string compiler = argv[3];
  const std::string nm = argv[4];
  int faults = 0;
  auto reach = reachable(graph, faults);
  std::map<std::string, const Layer*> byName;
  for (auto& l : graph.layers) byName[l.name] = &l;

  // The libraries link what the graph declares, and nothing more or less.
  for (auto& l : graph.layers) {
    std::set<std::string> declared(l.uses.begin(), l.uses.end());
    if (declared != l.links) {
      std::cout << "tamber_" << l.name << " links " << joined(l.links) << ", but the graph says " << l.name
                << " uses " << joined(declared) << "\n";
      ++faults;
    }
  }

  // Every folder holding code has its place.
  for (auto& entry : fs::directory_iterator(sourceRoot)) {
    if (!entry.is_directory()) continue;
    std::string folder = entry.path().filename().string();
    if (folder.empty() || folder[0] == '.' || folder.rfind("build", 0) == 0 || graph.outside.count(folder) ||
        byName.count(folder))
      continue;
    for (auto& f : fs::recursive_directory_iterator(entry.path()))
      if (f.is_regular_file() && isCode(f.path())) {
        std::cout << folder << "/: a folder holding code (" << fs::relative(f.path(), sourceRoot).string()
                  << ") that is neither a layer nor outside the layers\n";
        ++faults;
        break;
      }
  }

  // What each file of each layer reaches.
  int files = 0;
  for (auto& l : graph.layers) {
    const auto& allowed = reach[l.name];
    std::vector<fs::path> roots;
    for (auto& a : allowed) roots.push_back(byName.at(a)->includeRoot);
    std::vector<fs::path> layerFiles;
    for (auto& f : fs::recursive_directory_iterator(l.source))
      if (f.is_regular_file() && isCode(f.path())) layerFiles.push_back(f.path());
    std::sort(layerFiles.begin(), layerFiles.end());
    for (auto& file : layerFiles) {
      ++files;
      std::string own = fs::relative(file, sourceRoot).string();
      std::vector<std::string> deps;
      std::string error;
      if (!compilerDependencies(compiler, file, roots, deps, error)) {
        std::cout << own << ": " << error << "\n";
        ++faults;
        continue;
      }
      for (size_t i = 1; i < deps.size(); ++i) {  // deps[0] is the file itself
        const std::string& dep = deps[i];
        fs::path path(dep);
        std::string layerOfDep;
        std::string shown = dep;
        if (path.is_absolute()) {
          fs::path real = fs::weakly_canonical(path);
          auto rel = fs::relative(real, sourceRoot);
          if (rel.empty() || *rel.begin() == "..") continue;  // outside the repository: a system header
          shown = rel.string();
          layerOfDep = rel.begin()->string();
          if (!byName.count(layerOfDep)) {
            std::cout << own << " reaches " << shown << ", which is in no layer\n";
            ++faults;
            continue;
          }
        } else {
          // Not found with the roots this layer may use: an include of a
          // layer it cannot see, or of a missing file.
          layerOfDep = path.begin()->string();
          if (!byName.count(layerOfDep)) continue;  // a library header the compiler was not told of
          if (allowed.count(layerOfDep)) {
            std::cout << own << " includes " << dep << ", which does not exist\n";
            ++faults;
            continue;
          }
        }
        if (!allowed.count(layerOfDep)) {
          std::cout << own << " reaches " << shown << ": " << l.name << " may use " << joined(allowed)
                    << ", not " << layerOfDep << "\n";
          ++faults;
        }
      }
    }
  }
  // What each library needs from the others.
  std::map<std::string, std::set<std::string>> defined;
  for (auto& l : graph.layers)
    if (!symbols(nm, l.library, false, defined[l.name])) {
      std::cout << l.library.string() << ": nm cannot list it (build the libraries first)\n";
      ++faults;
    }
  for (auto& l : graph.layers) {
    std::set<std::string> needed;
    if (!symbols(nm, l.library, true, needed)) continue;  // said above
    for (auto& symbol : needed) {
      bool reachableDefinition = false;
      std::string elsewhere;
      for (auto& [layer, names] : defined) {
        if (!names.count(symbol)) continue;
        if (reach[l.name].count(layer)) reachableDefinition = true;
        else elsewhere = layer;
      }
      if (!reachableDefinition && !elsewhere.empty()) {
        std::cout << "tamber_" << l.name << " needs " << symbol << ", which only " << elsewhere
                  << " defines: " << l.name << " may use " << joined(reach[l.name]) << "\n";
        ++faults;
      }
    }
  }

  if (files == 0) {
    std::cout << "no files found in the layers\n";
    ++faults;
  }
  if (faults) return 1;
  std::cout << "The " << files << " files of the layers reach only what the graph gives them:\n";
  for (auto& l : graph.layers)
    std::cout << "  " << l.name << " uses " << (l.uses.empty() ? std::string("nothing of Tamber's")
                                                               : joined({l.uses.begin(), l.uses.end()}))
              << "\n";
  return 0;
}
