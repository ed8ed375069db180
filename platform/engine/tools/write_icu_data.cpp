// Build-time tool: writes the ICU common data that the system's ICU carries
// inside its data library (the symbol U_ICUDATA_ENTRY_POINT) to a file, the
// engine's icudtl.dat.
//
// The package's size is not in its header, so it is the size of the data
// symbol itself (from the dynamic symbol table); the header and the table of
// contents are checked against it.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

#include <unicode/utypes.h>

extern "C" const unsigned char U_ICUDATA_ENTRY_POINT[];

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  const unsigned char* data = U_ICUDATA_ENTRY_POINT;
  Dl_info info{};
  void* symbolEntry = nullptr;
  if (!dladdr1(data, &info, &symbolEntry, RTLD_DL_SYMENT) || !symbolEntry || static_cast<const ElfW(Sym)*>(symbolEntry)->st_size == 0) {
    std::fprintf(stderr, "cannot find the size of the ICU data\n");
    return 1;
  }
  const size_t size = static_cast<const ElfW(Sym)*>(symbolEntry)->st_size;

  // Header: uint16 header size, magic 0xda 0x27, then UDataInfo with the
  // data format "CmnD"; after the header the table of contents: an item count
  // and per item a name offset and a data offset.
  uint16_t headerSize = 0;
  std::memcpy(&headerSize, data, 2);
  if (data[2] != 0xda || data[3] != 0x27 || std::memcmp(data + 4 + 8, "CmnD", 4) != 0 || headerSize + 4u > size) {
    std::fprintf(stderr, "the ICU data has an unexpected header\n");
    return 1;
  }
  uint32_t count = 0;
  std::memcpy(&count, data + headerSize, 4);
  uint32_t lastOffset = 0;
  if (count > 0) std::memcpy(&lastOffset, data + headerSize + 4 + (count - 1) * 8 + 4, 4);
  if (count == 0 || headerSize + lastOffset >= size) {
    std::fprintf(stderr, "the ICU data's table of contents does not fit its size\n");
    return 1;
  }

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
