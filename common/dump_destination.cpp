// The checks made on a dump file destination before a conversion writes it.
#include "dump_target.h"
#include "mysql_converter_impl.h"
#include "tk_exception.h"
#include "tk_trace.h"
#include "tk_util.h"

void check_dump_destination(const std::string& path) {
    trace(2, "check_dump_destination(%s)", path.c_str());
    if (!path.empty() && tk_is_path_exist(path))
        throw tk_exception("Destination name should specify a file, not folder.", 1);
    // A link as the destination, or a partial dump in the way, is said before anything connects.
    dump_target::check(path);
    if (tk_is_file_exist(path, 0) && !tk_is_file_exist(path, 1))
        throw tk_exception("Destination name specifies an existing read-only file.", 1);
    tk_fname parts(path);
    if (!tk_is_path_exist(parts.folder()))
        throw tk_exception(
            "Destination path does not exist: '" + parts.folder() + "'.\nPlease verify the correct path was given.", 1);
}
