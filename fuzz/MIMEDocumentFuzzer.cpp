// A multipart document from parts whose headers and bodies come from the
// input: refused headers add no part, and the streamed document holds each
// added part's headers on lines of their own, its body whole, and a boundary
// found in none of them, at the length it announced.
#include "FuzzSupport.hpp"

#include "src/google/fetcher/FtMIMEDocument.hpp"

// The input is read into parts and each part is added to a document. The document is then streamed
// and split again at its boundary. Each piece is compared with the part that was accepted at that
// position.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::QuietLog quiet;
    const auto input = fuzz::text(data, size);
    // Parts are separated by a line "%%"; in each, lines "name=value" up to
    // an empty line are headers, and the rest is the body.
    struct Part {
        FtMIMEPart::Headers headers;
        std::string body;
    };
    std::vector<Part> parts;
    std::size_t start = 0;
    // `<=` rather than `<` lets input ending in "\n%%\n" yield a final empty part: start then
    // equals input.size(), and the substring there is empty. Empty input likewise gives one part
    // with no headers and an empty body.
    while (start <= input.size()) {
        auto end = input.find("\n%%\n", start);
        // The chunk stops before the separator's first newline, so the separator's newlines belong
        // to neither part.
        std::string_view chunk = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        Part part;
        std::size_t at = 0;
        while (at < chunk.size()) {
            auto lineEnd = chunk.find('\n', at);
            std::string_view line = chunk.substr(at, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - at);
            // On a last line with no newline, `at` becomes chunk.size(), so that part's body is
            // empty.
            at = lineEnd == std::string_view::npos ? chunk.size() : lineEnd + 1;
            // The empty line's newline has already been passed, so a body that itself starts with
            // a blank line keeps it.
            if (line.empty())
                break;
            // The first '=' splits the line: "X-A=b=c" gives name "X-A" and value "b=c". A line
            // with no '=' becomes a name with an empty value, since substr(0, npos) takes the
            // whole line.
            auto equals = line.find('=');
            part.headers.emplace_back(std::string(line.substr(0, equals)),
                equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1)));
        }
        part.body = std::string(chunk.substr(std::min(at, chunk.size())));
        parts.push_back(std::move(part));
        if (end == std::string_view::npos)
            break;
        // Skips the four characters of "\n%%\n".
        start = end + 4;
    }

    FtMIMEDocument document;
    document.seedRandomWith(1);
    std::vector<const Part*> added;
    for (const Part& part : parts) {
        // The expected outcome is worked out apart from the document: a part should be accepted
        // exactly when every header passes isWritableHeader. A part with no headers is expected to
        // be accepted, because all_of over an empty range is true.
        bool writable = std::all_of(part.headers.begin(), part.headers.end(),
            [](const auto& header) { return FtMIMEPart::isWritableHeader(header.first, header.second); });
        bool accepted = document.addPartWithHeaders(part.headers, makeStreamPiece(plat::Data(part.body.begin(), part.body.end())));
        fuzz::check(accepted == writable, "a part was accepted or refused against its headers", input);
        for (const auto& [name, value] : part.headers) {
            // The view has an explicit length of 3 so that the NUL is one of the searched
            // characters. A CR, LF or NUL in an accepted header would break the
            // one-line-per-header layout checked below.
            if (accepted)
                fuzz::check(name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos
                        && value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                    "a header with a line break was accepted", input);
        }
        // These pointers into `parts` stay valid because `parts` is not changed after parsing.
        if (accepted)
            added.push_back(&part);
    }
    fuzz::check(document.parts().size() == added.size(), "the document holds other parts than were added", input);

    std::shared_ptr<plat::InputStream> stream;
    std::uint64_t length = 0;
    std::string boundary;
    document.generateInputStream(&stream, &length, &boundary);
    stream->open();
    std::string streamed;
    std::uint8_t buffer[4096];
    for (;;) {
        auto got = stream->read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        streamed.append(reinterpret_cast<const char*>(buffer), std::size_t(got));
    }
    // Bytes are read until read returns zero or less, and their total must match the announced
    // length.
    fuzz::check(streamed.size() == length, "the document's length is not what it announced", input);

    // Split at the boundary: a piece before the first part, one per part, and the end.
    const std::string separator = "\r\n--" + boundary;
    std::vector<std::string_view> pieces;
    std::string_view rest = streamed;
    for (;;) {
        auto found = rest.find(separator);
        if (found == std::string_view::npos) {
            pieces.push_back(rest);
            break;
        }
        pieces.push_back(rest.substr(0, found));
        rest = rest.substr(found + separator.size());
    }
    // A well-formed stream yields the empty text before the first separator, one piece per part,
    // and the closing "--\r\n". For example, two parts give four pieces, and a boundary string
    // inside a part would add one more.
    fuzz::check(pieces.size() == added.size() + 2, "the boundary occurs inside a part", input);
    fuzz::check(pieces.front().empty() && pieces.back() == "--\r\n", "the document does not begin or end at a boundary",
        input);
    for (std::size_t i = 0; i < added.size(); ++i) {
        std::string_view piece = pieces[i + 1];
        // Each part's piece must start with the CRLF that ends its boundary line.
        fuzz::check(piece.substr(0, 2) == "\r\n", "a boundary line runs on", input);
        piece.remove_prefix(2);
        std::size_t lines = 0;
        std::size_t at = 0;
        // Lines ending in CRLF are counted until an empty one (lineEnd == at) closes the headers.
        // At that point `at` indexes that empty line's CRLF, so the body starts at at + 2.
        for (;;) {
            auto lineEnd = piece.find("\r\n", at);
            fuzz::check(lineEnd != std::string_view::npos, "a part's headers do not end", input);
            if (lineEnd == at)
                break;
            ++lines;
            at = lineEnd + 2;
        }
        fuzz::check(lines == added[i]->headers.size(), "a part's headers are not one line each", input);
        // The body runs up to the next separator, whose leading CRLF is not counted in it.
        fuzz::check(piece.substr(at + 2) == added[i]->body, "a part's body is not what was added", input);
    }
    return 0;
}
