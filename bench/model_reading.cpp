// Speed of model reading: the synthetic model of the tests (Kaula spectrum) to degree N
// written as a native file, an ICGEM file with sigmas and the same gzip-compressed, each
// read by read_model on one thread and on all cores (best of five), and the console
// program's loading of a degree-360 native file. Prints the figures beside the goals.
//
//   model_reading DIR [N]      (N = 2190; the files are written into DIR when missing)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/Triangle.hpp"
#include "formats/ModelReader.hpp"
#include "formats/NativeModelLoader.hpp"
#include "support/SyntheticModel.hpp"

using namespace quendrill;

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

double file_mb(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<double>(st.st_size) / 1e6;
}

void write_inputs(const std::string& dir, int N) {
  const std::vector<testing::Coefficient> model = testing::synthetic_earth_model(N, 2026);
  if (!exists(dir + "/model.txt")) {
    std::FILE* f = std::fopen((dir + "/model.txt").c_str(), "w");
    std::fprintf(f, "3.986004415 6378136.3 synthetic degree-%d model (Kaula spectrum)\n", N);
    for (const auto& c : model) std::fprintf(f, "%d %d %.17e %.17e\n", c.n, c.m, c.C, c.S);
    std::fclose(f);
  }
  if (!exists(dir + "/model.gfc")) {
    std::FILE* f = std::fopen((dir + "/model.gfc").c_str(), "w");
    std::fprintf(f,
                 "begin_of_head\nproduct_type gravity_field\nmodelname SYNTH\n"
                 "earth_gravity_constant 3.986004415E+14\nradius 6378136.3\nmax_degree %d\n"
                 "errors formal\nnorm fully_normalized\ntide_system tide_free\n"
                 "key n m C S sigmaC sigmaS\nend_of_head\n",
                 N);
    std::fprintf(f, "gfc %5d %5d %22.15e %22.15e %12.6e %12.6e\n", 0, 0, 1.0, 0.0, 0.0, 0.0);
    std::fprintf(f, "gfc %5d %5d %22.15e %22.15e %12.6e %12.6e\n", 1, 0, 0.0, 0.0, 0.0, 0.0);
    std::fprintf(f, "gfc %5d %5d %22.15e %22.15e %12.6e %12.6e\n", 1, 1, 0.0, 0.0, 0.0, 0.0);
    for (const auto& c : model) {
      std::fprintf(f, "gfc %5d %5d %22.15e %22.15e %12.6e %12.6e\n", c.n, c.m, c.C, c.S,
                   1e-3 * std::fabs(c.C), 1e-3 * std::fabs(c.S));
    }
    std::fclose(f);
  }
  if (!exists(dir + "/model.gfc.gz")) {
    std::FILE* in = std::fopen((dir + "/model.gfc").c_str(), "rb");
    gzFile out = gzopen((dir + "/model.gfc.gz").c_str(), "wb6");
    std::vector<char> buf(1 << 20);
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;) {
      gzwrite(out, buf.data(), static_cast<unsigned>(n));
    }
    gzclose(out);
    std::fclose(in);
  }
  if (!exists(dir + "/model360.txt")) {
    std::FILE* f = std::fopen((dir + "/model360.txt").c_str(), "w");
    std::fprintf(f, "3.986004415 6378136.3\n");
    for (const auto& c : model) {
      if (c.n <= 360) std::fprintf(f, "%d %d %.15e %.15e\n", c.n, c.m, c.C, c.S);
    }
    std::fclose(f);
  }
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Timing {
  double wall = 1e30;  // s, the best run
  double cpu = 1e30;   // s of processor time of that run, all threads
};

template <class Run>
Timing best_of(int runs, Run&& run) {
  Timing best;
  for (int k = 0; k < runs; ++k) {
    const double c0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (wall < best.wall) best = {wall, cpu_seconds() - c0};
  }
  return best;
}

// The first read of every page of a freshly mapped file, as the readers map it: what the
// machine charges for the mapping alone, part of every figure of that file.
double first_touch_seconds(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  ::fstat(fd, &st);
  const auto size = static_cast<std::size_t>(st.st_size);
  double best = 1e30;
  for (int k = 0; k < 5; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) break;
    const auto* bytes = static_cast<const volatile unsigned char*>(p);
    for (std::size_t i = 0; i < size; i += 4096) (void)bytes[i];
    ::munmap(p, size);
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  ::close(fd);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [N]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int N = argc > 2 ? std::atoi(argv[2]) : 2190;
  write_inputs(dir, N);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::printf("model reading, degree %d, %d cores (best of 5 runs; cpu = processor time)\n", N,
              cores);
  for (const char* name : {"model.txt", "model.gfc", "model.gfc.gz"}) {
    const std::string path = dir + "/" + name;
    // The text read: the decompressed size for the gzip file.
    double mb = file_mb(path);
    if (std::string(name).ends_with(".gz")) mb = file_mb(dir + "/model.gfc");
    for (int threads : {1, cores}) {
      ModelReadOptions o;
      o.threads = threads;
      LoadedModel model;
      const Timing t = best_of(5, [&] { model = read_model(path, o); });
      std::printf("  %-13s %d thread%s %7.1f MB in %6.3f s (cpu %6.3f s): %5.0f MB/s", name,
                  threads, threads == 1 ? " " : "s", mb, t.wall, t.cpu, mb / t.wall);
      if (threads == 1 && !std::string(name).ends_with(".gz")) {
        std::printf(" per core   (goal >= 600 MB/s per core)");
      }
      std::printf("\n");
      if (model.kept_degree != N) return 1;
    }
  }
  const double touch = first_touch_seconds(dir + "/model.txt");
  std::printf(
      "  mapping model.txt and reading one byte of each 4 KB page: %.3f s (this machine's\n"
      "  cost of a first access to a mapped page, included in the figures above)\n",
      touch);
  // The dialogue's loading of its own format at degree 360 (the file read once).
  std::vector<double> CNM(triangle_alloc(360), 0.0), SNM(CNM.size(), 0.0);
  const Timing d = best_of(5, [&] {
    int MAXN = 360;
    load_console_model(dir + "/model360.txt", CNM, SNM, MAXN);
  });
  std::printf("  dialogue: degree-360 native file, %.1f MB, recognised and loaded in %.3f s\n",
              file_mb(dir + "/model360.txt"), d.wall);
  return 0;
}
