#include "report/gnuplot_script.h"

namespace dur::host {

std::string both_images(const std::string& name)
{
    return "unset output\n" + std::string(png_terminal) + "set output '" + name + ".png.partial'\nreplot\nunset output\n";
}

std::string gnuplot_string(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        if (c == '\n' || c == '\r')
            quoted += ' ';
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::string data_label(const std::string& label)
{
    const bool word = !label.empty() && label.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                "0123456789_.-+") == std::string::npos;
    if (word)
        return label;
    std::string quoted = "\"";
    for (const char c : label)
        quoted += c == '"' ? '\'' : c == '\n' || c == '\r' ? ' ' : c;
    return quoted + "\"";
}

}  // namespace dur::host
