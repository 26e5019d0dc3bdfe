// quendrill-mpi: the commands of quendrill run by the processes of an MPI job, started by
// mpirun (or srun); grid and compute share their work (MpiRuntime), the first process
// reads, writes and reports. Without mpirun it runs as a job of one process.
#include <mpi.h>

#include <iostream>
#include <streambuf>

#include "cli/CommandLine.hpp"
#include "mpi/MpiRuntime.hpp"
#include "output/AtomicFile.hpp"

namespace {

// Discards what is written to it: the standard streams of every process but the first.
class NullBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

int main(int argc, char** argv) {
  // Ctrl-C, kill (mpirun passes them on, and ends the other processes of a failed job with
  // SIGTERM) remove the temporary files of unfinished outputs.
  quendrill::remove_temporary_files_on_signals();
  int provided = 0;
  // MPI is called from the main thread only; other threads compute, read and write.
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int status = 0;
  {
    quendrill::MpiRuntime runtime(MPI_COMM_WORLD);
    NullBuffer null;
    std::streambuf* out = std::cout.rdbuf();
    std::streambuf* err = std::cerr.rdbuf();
    if (!runtime.leads()) {
      std::cout.rdbuf(&null);
      std::cerr.rdbuf(&null);
    }
    if (argc < 2) {
      std::cerr << "Usage: quendrill-mpi grid|compute OPTIONS (the options of quendrill grid "
                   "and quendrill compute), started by mpirun or srun\n";
      status = 2;
    } else {
      quendrill::set_command_runtime(&runtime);
      status = quendrill::run_command_line(argc, argv);
      quendrill::set_command_runtime(nullptr);
    }
    std::cout.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
  }
  MPI_Finalize();
  return status;
}
