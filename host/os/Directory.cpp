/*
 * Packs names and reasons into one NUL-separated string, reached by offset.
 */
#include "Directory.h"

void AddEntry(TDirectoryListing& listing, const char* name, std::filesystem::file_type type, const char* error) {
    using std::filesystem::file_type;
    // Comes before the append, while the size is still this name's start.
    listing.Entries.push_back({listing.Names.size(), type});
    listing.Names.append(name).push_back('\0');
    if (type == file_type::none || type == file_type::unknown) listing.Names.append(error ? error : "").push_back('\0');
}
