// Deletes a loader's temporary copy when the loader is done, on every way out.
#pragma once

class TempFileGuard {
  public:
    TempFileGuard() = default;
    ~TempFileGuard();
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

    // Remembers the buffer, not its text: the file named there at the end is deleted.
    void Set(const char* pathBuffer) { path_ = pathBuffer; }

  private:
    const char* path_ = nullptr;
};
