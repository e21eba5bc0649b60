// The floor that durhost.evaluate is measured against: a plain loop that
// calls an export over rows already in memory, split over threads, each
// with a vector of its own.
//
//   rows_loop PLUGIN EXPORT ROWS.bin WIDTH THREADS
//
// ROWS.bin holds the rows as float64, row by row; prints the seconds the
// calls took.
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: rows_loop PLUGIN EXPORT ROWS.bin WIDTH THREADS\n");
        return 2;
    }
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::fprintf(stderr, "rows_loop: %s\n", dlerror());
        return 1;
    }
    using export_fn = double (*)(std::uint32_t, double*);
    const auto f = reinterpret_cast<export_fn>(dlsym(plugin, argv[2]));
    if (f == nullptr) {
        std::fprintf(stderr, "rows_loop: no export %s\n", argv[2]);
        return 1;
    }
    const std::size_t width = std::strtoul(argv[4], nullptr, 10);
    const unsigned threads = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10));
    std::ifstream in(argv[3], std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<double> x(bytes / sizeof(double));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(x.data()), static_cast<std::streamsize>(bytes));
    const std::size_t rows = x.size() / width;
    std::vector<double> y(rows);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    const std::size_t block = (rows + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::vector<double> v(width);
            const std::size_t end = std::min(rows, (t + 1) * block);
            for (std::size_t r = t * block; r < end; ++r) {
                for (std::size_t j = 0; j < width; ++j)
                    v[j] = x[r * width + j];
                y[r] = f(0, v.data());
            }
        });
    for (std::thread& w : workers)
        w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double sum = 0.0;
    for (double v : y)
        sum += v;
    std::printf("%.6f %.17g\n", seconds, sum);
    return 0;
}
