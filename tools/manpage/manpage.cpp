// The manual page of a command-line program, written from its --help at build
// time so that the two never part:
//
//   manpage PROGRAM NAME SUMMARY VERSION OUTPUT
//
// runs `PROGRAM --help` and writes OUTPUT in roff (man(7)). The help text's
// shape: "Uso: NAME ..." on the first line, a paragraph, then sections, each a
// line ending in ":" followed by indented entries ("  TERM  text", longer text
// on lines indented further) or by indented lines kept as they are (an
// example); unindented lines between sections are paragraphs. Non-ASCII
// characters are written as groff escapes, so the page is plain ASCII.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// UTF-8 to code points; an invalid byte is taken as Latin-1.
std::u32string Decode(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + size_t(length) > text.size()) {
            out += lead;
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        out += c;
        i += size_t(length);
    }
    return out;
}

// Text for roff: backslashes and dashes escaped, non-ASCII as \[uXXXX], and a
// line that would start with a control character guarded.
std::string Roff(const std::string& text)
{
    std::string out;
    for (char32_t c : Decode(text)) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c < 0x80) {
            out += char(c);
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\[u%04X]", unsigned(c));
            out += escape;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// Upper case, for section names: ASCII and Latin-1 letters.
std::string Upper(const std::string& text)
{
    std::string out;
    for (char32_t c : Decode(text)) {
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c -= 0x20;
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

size_t Indent(const std::string& line)
{
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsHeading(const std::string& line)
{
    return !line.empty() && line[0] != ' ' && line.back() == ':';
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::cerr << "usage: manpage PROGRAM NAME SUMMARY VERSION OUTPUT\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::string name = argv[2];
    const std::string summary = argv[3];
    const std::string version = argv[4];

    std::string help;
    {
        const std::string command = "'" + program + "' --help";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            std::perror("manpage: popen");
            return 1;
        }
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            help.append(buffer, got);
        if (pclose(pipe) != 0) {
            std::cerr << "manpage: " << program << " --help failed\n";
            return 1;
        }
    }
    std::vector<std::string> lines;
    std::istringstream stream(help);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    const std::string usage = "Uso: " + name + " ";
    if (lines.empty() || lines[0].rfind(usage, 0) != 0) {
        std::cerr << "manpage: the help does not start with \"" << usage << "\"\n";
        return 1;
    }

    std::ostringstream page;
    page << ".TH " << Roff(Upper(name)) << " 1 \"\" \"" << Roff(name + " " + version) << "\" \"Comandos do usu\\[u00E1]rio\"\n";
    // No hyphenation: option names and values stay whole, as --help has them.
    page << ".nh\n";
    page << ".SH NOME\n" << Roff(name) << " \\- " << Roff(summary) << "\n";
    page << ".SH SINOPSE\n.B " << Roff(name) << "\n" << Roff(lines[0].substr(usage.size())) << "\n";
    // More forms of the command, one a line up to the first blank line:
    // "     NAME ARGUMENTS" under the first.
    size_t first = 1;
    for (; first < lines.size() && !lines[first].empty(); ++first) {
        const std::string form = Trim(lines[first]);
        page << ".br\n";
        if (form.rfind(name + " ", 0) == 0)
            page << ".B " << Roff(name) << "\n" << Roff(form.substr(name.size() + 1)) << "\n";
        else
            page << Roff(form) << "\n";
    }
    page << ".SH DESCRI\\[u00C7]\\[u00C3]O\n";

    bool heading = true; // nothing written since the last section heading
    bool preformatted = false; // inside an example's lines
    bool entry = false; // after a .TP term, its text goes on
    for (size_t i = first; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (preformatted && (line.empty() || Indent(line) == 0)) {
            page << ".fi\n.RE\n";
            preformatted = false;
        }
        if (line.empty()) {
            entry = false;
            continue;
        }
        if (IsHeading(line)) {
            page << ".SH \"" << Roff(Upper(line.substr(0, line.size() - 1))) << "\"\n";
            heading = true;
            entry = false;
            continue;
        }
        if (Indent(line) == 0) {
            // A paragraph: the previous line was blank or a heading.
            const bool starts = lines[i - 1].empty() || Indent(lines[i - 1]) > 0;
            if (starts && !heading)
                page << ".PP\n";
            page << Roff(line) << "\n";
            heading = false;
            entry = false;
            continue;
        }
        if (preformatted) {
            page << Roff(line.substr(2)) << "\n";
            continue;
        }
        const size_t indent = Indent(line);
        const size_t gap = line.find("  ", indent);
        if (entry && indent > 2) {
            page << Roff(Trim(line)) << "\n";
            continue;
        }
        if (gap == std::string::npos) {
            // No term and text: lines to keep as they are.
            page << (heading ? "" : ".PP\n") << ".RS\n.nf\n" << Roff(line.substr(2)) << "\n";
            heading = false;
            preformatted = true;
            entry = false;
            continue;
        }
        page << ".TP\n.B " << Roff(line.substr(indent, gap - indent)) << "\n" << Roff(Trim(line.substr(gap))) << "\n";
        heading = false;
        entry = true;
    }
    if (preformatted)
        page << ".fi\n.RE\n";

    std::ofstream output(argv[5], std::ios::binary);
    output << page.str();
    output.close();
    if (!output) {
        std::cerr << "manpage: cannot write " << argv[5] << "\n";
        return 1;
    }
    return 0;
}
