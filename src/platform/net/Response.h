#pragma once

#include "Request.h"

#include <foundation/Value.h>

namespace Net {

// What a server answered before its body. For file:// the status is made up: 200, or 206 when a
// range was asked for.
struct Response {
    long statusCode { 0 };
    HeaderList headers;
    // Length the response declared for its body; -1 when it declared none (chunked, or closed by
    // the server).
    int64_t expectedContentLength { -1 };
    std::string url;

    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
    std::optional<std::string> header(std::string_view name) const;
    // As a value for notification user info: statusCode, expectedContentLength, URL, headers.
    Foundation::Value toValue() const;
};

struct Error {
    enum Code {
        Unknown = 1,
        UnsupportedURL,
        CannotConnect,
        TimedOut,
        ConnectionLost,
        FileNotFound,
        BadServerResponse,
        TooManyRedirects,
        CannotWriteFile,
        // The server announced, or sent, more bytes than the file may hold: its fault, not the disk's.
        FileTooLarge,
        // The file came whole, but it is a picture larger than any may be (more pixels than the cap,
        // or too costly to decode): the server's fault too, and told as too large, not as damaged.
        PictureTooLarge,
        // A local file's name holds something else than a regular file (a folder, a pipe, a device,
        // a link): what stands there is not the file asked for.
        NotRegularFile,
        // A local file that is there, but that this user may not read (its rights, or a folder on
        // its way that may not be entered).
        NotReadable,
    };
    Code code { Unknown };
    // libcurl's own code when the error came from it, else 0.
    int transportCode { 0 };
    std::string message;
    // The address the failed request was for, when the one who reports the failure knows it.
    std::string failingURL {};

    // As a value for notification user info: code, transportCode, message, failingURL.
    Foundation::Value toValue() const;
};

}
