// Byte streams. Read returns how many bytes came; ReadBuffer insists on all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t size);

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    void ReadBuffer(void* buffer, int64_t count);         // EReadError when short
    void WriteBuffer(const void* buffer, int64_t count);  // EWriteError when short
    void WriteString(const std::string& s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }
    int64_t CopyFrom(TStream& source, int64_t count);     // count 0 = all of source
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : FData(std::move(data)) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t size) override;
    void LoadFromFile(const std::string& fileName);  // EFOpenError
    void SaveToFile(const std::string& fileName);    // EFCreateError, EWriteError; all or nothing
    void LoadFromStream(TStream& s);
    const std::string& Data() const { return FData; }
    std::string& Data() { return FData; }
    const char* Memory() const { return FData.data(); }
    void Clear() { FData.clear(); FPos = 0; }
private:
    std::string FData;
    int64_t FPos = 0;
};

// A read-only view over bytes owned by someone else.
class TBufferStream : public TStream {
public:
    TBufferStream(const void* data, int64_t size) : FData(static_cast<const char*>(data)), FSize(size) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }
    const char* Memory() const { return FData; }
private:
    const char* FData;
    int64_t FSize;
    int64_t FPos = 0;
};

enum TFileMode : int { fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2, fmCreate = 0xFF00 };

class TFileStream : public TStream {
public:
    // fmCreate creates or empties the file (EFCreateError); the open modes
    // raise EFOpenError ("Cannot open file %s: reason"). Files the system
    // writes go through TAtomicFileStream (file_io.h) instead.
    TFileStream(const std::string& fileName, int mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    const std::string& FileName() const { return FFileName; }
private:
    std::string FFileName;
    std::FILE* FFile = nullptr;
};

// Reads a whole file (file_io.h: TFileBytes); EFOpenError when it cannot be
// opened. A pipe or device is read up to 256 MB, or up to `limit` bytes.
std::string ReadFileBytes(const std::string& fileName);
std::string ReadFileBytes(const std::string& fileName, int64_t limit);
