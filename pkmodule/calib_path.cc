#include "pkmodule/calib_path.h"

// A name that stays inside the folder it is joined to.
bool safe_path_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Joins the cache root, the queue folder and the file name.
std::optional<std::string> calib_xml_path(std::string_view queue, std::string_view name,
                                          std::string_view root) {
    if (!safe_path_component(queue) || !safe_path_component(name)) {
        return std::nullopt;
    }
    return std::string(root) + std::string(queue) + "/" + std::string(name) + ".xml";
}
