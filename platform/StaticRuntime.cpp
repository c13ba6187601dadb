// Linked into each binary that carries its own copy of the C++ runtime
// (cmake/Runtime.cmake). That copy takes a 72 KiB emergency pool for
// exceptions when the binary starts or is loaded, and keeps it. Given back
// when the binary ends or is unloaded, so that a host loading and unloading
// the plug-in again and again loses nothing, and memory checkers find no
// leak. __freeres is the runtime's own hook for that, made for such checkers.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct TRuntimeRelease {
    TRuntimeRelease() = default;
    TRuntimeRelease(const TRuntimeRelease&) = delete;
    TRuntimeRelease& operator=(const TRuntimeRelease&) = delete;
    ~TRuntimeRelease() { __gnu_cxx::__freeres(); }
};

const TRuntimeRelease release;

}  // namespace
