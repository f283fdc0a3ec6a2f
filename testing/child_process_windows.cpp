// Child processes on Windows: CreateProcessW with the streams as its standard handles, each in a
// hidden console of its own, so that a Ctrl-C sent there reaches only that child.
#include <windows.h>
// After windows.h, which it builds on.
#include <psapi.h>

#include <stdexcept>
#include <thread>

#include "console/system/code_page_windows.h"
#include "testing/child_process.h"

namespace kjconv {

namespace {

using namespace std::chrono_literals;

HANDLE handleOf(intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

intptr_t openOrThrow(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  const HANDLE handle =
      ::CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return reinterpret_cast<intptr_t>(handle);
}

// The argument as CommandLineToArgvW and the C runtime split it again: in double quotes when
// it holds a blank or a quote or is empty, backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring text = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text.push_back(c);
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

// The handle as the child inherits it: a copy that may be inherited, null for a closed stream.
HANDLE inheritable(const StreamHandle* stream) {
  if (stream == nullptr) {
    return nullptr;
  }
  HANDLE copy = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), handleOf(stream->native()), ::GetCurrentProcess(), &copy,
                    0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

// A pipe holds this many bytes before a writer waits.
constexpr DWORD kPipeCapacity = 65536;

}  // namespace

void StreamHandle::close() {
  if (native_ != kClosed) {
    ::CloseHandle(handleOf(native_));
    native_ = kClosed;
  }
}

StreamHandle StreamHandle::forReading(const std::filesystem::path& path) {
  return StreamHandle(openOrThrow(path, GENERIC_READ, OPEN_EXISTING));
}

StreamHandle StreamHandle::forWriting(const std::filesystem::path& path) {
  return StreamHandle(openOrThrow(path, GENERIC_WRITE, CREATE_ALWAYS));
}

ChildPipe::ChildPipe() {
  HANDLE readingEnd;
  HANDLE writingEnd;
  if (!::CreatePipe(&readingEnd, &writingEnd, nullptr, kPipeCapacity)) {
    throw std::runtime_error("cannot make a pipe");
  }
  reading = StreamHandle(reinterpret_cast<intptr_t>(readingEnd));
  writing = StreamHandle(reinterpret_cast<intptr_t>(writingEnd));
}

void ChildPipe::write(const std::string& bytes) {
  DWORD n = 0;
  if (!::WriteFile(handleOf(writing.native()), bytes.data(), static_cast<DWORD>(bytes.size()), &n,
                   nullptr) ||
      n != bytes.size()) {
    throw std::runtime_error("cannot write into the pipe");
  }
}

std::string ChildPipe::readToEnd() {
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(handleOf(reading.native()), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    bytes.append(buffer, n);
  }
  return bytes;
}

size_t ChildPipe::queued() const {
  DWORD available = 0;
  ::PeekNamedPipe(handleOf(reading.native()), nullptr, 0, nullptr, &available, nullptr);
  return available;
}

size_t ChildPipe::capacity() const {
  return kPipeCapacity;
}

struct ChildProcess::Native {
  PROCESS_INFORMATION process{};
};

ChildProcess::ChildProcess(const std::string& program, const ChildSetup& setup)
    : native_(std::make_unique<Native>()) {
  if (setup.fileSizeLimit || setup.unprivileged) {
    throw std::logic_error("a file size limit and an unprivileged user are POSIX only");
  }
  std::wstring commandLine = quoted(std::filesystem::path(program).wstring());
  for (const std::string& argument : setup.arguments) {
    commandLine += L" " + quoted(wideFromOem(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(setup.input);
  startup.hStdOutput = inheritable(setup.output);
  startup.hStdError = inheritable(setup.errors);
  // A child with a stream closed gets no console at all, which would stand in for the stream.
  const bool streamClosed = !setup.input || !setup.output || !setup.errors;
  const DWORD console = streamClosed ? DETACHED_PROCESS : CREATE_NO_WINDOW;
  const BOOL started =
      ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, console, nullptr,
                       setup.folder.wstring().c_str(), &startup, &native_->process);
  for (const HANDLE copy : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (copy != nullptr) {
      ::CloseHandle(copy);
    }
  }
  if (!started) {
    throw std::runtime_error("cannot start " + program + ": " + errorText(::GetLastError()));
  }
  ::CloseHandle(native_->process.hThread);
}

ChildProcess::~ChildProcess() {
  if (running_) {
    ::TerminateProcess(native_->process.hProcess, 255);
    ::WaitForSingleObject(native_->process.hProcess, INFINITE);
  }
  ::CloseHandle(native_->process.hProcess);
}

long ChildProcess::id() const {
  return static_cast<long>(native_->process.dwProcessId);
}

void ChildProcess::kill() {
  ::TerminateProcess(native_->process.hProcess, 255);
}

// The child's console is borrowed for the event: this process leaves its own console (it has
// none under a test runner), joins the child's, ignores the event itself and sends it.
void ChildProcess::interrupt() {
  ::FreeConsole();
  if (::AttachConsole(native_->process.dwProcessId)) {
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    ::FreeConsole();
  }
  ::AttachConsole(ATTACH_PARENT_PROCESS);
}

// Windows does not tell whether a process waits; once `ready` holds, the child is given a
// moment to reach its wait.
bool ChildProcess::waitUntilWaiting(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) {
      std::this_thread::sleep_for(200ms);
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

int ChildProcess::wait() {
  const DWORD milliseconds = static_cast<DWORD>(kLimit.count() * 1000);
  if (::WaitForSingleObject(native_->process.hProcess, milliseconds) != WAIT_OBJECT_0) {
    return -1;
  }
  running_ = false;
  PROCESS_MEMORY_COUNTERS memory{};
  if (::GetProcessMemoryInfo(native_->process.hProcess, &memory, sizeof memory)) {
    peakMemoryKiB_ = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  DWORD status = 0;
  ::GetExitCodeProcess(native_->process.hProcess, &status);
  return static_cast<int>(status);
}

}  // namespace kjconv
