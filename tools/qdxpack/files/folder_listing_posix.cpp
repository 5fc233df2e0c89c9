// Listing a folder on Linux, where a name is its own bytes for the pack and for
// opening alike; and no default code page.
#include "qdxpack/files/folder_listing.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return false;
    while (struct dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        struct stat info;
        std::string path = folder + "/" + entry->d_name;
        bool known = lstat(path.c_str(), &info) == 0;
        entries->push_back(
            {entry->d_name, entry->d_name, known && S_ISDIR(info.st_mode), known && S_ISLNK(info.st_mode)});
    }
    closedir(listing);
    return true;
}

int DefaultCodePage()
{
    return 0;
}
