// The HTTP benchmarks' server: a thread of the driver process for all rounds
// that answers every GET with the same body from a buffer in memory (and a
// HEAD with its headers only), so each side reads the same bytes at the same
// cost to the server.
#pragma once

#include <cstdint>
#include <string>

// Starts the server for bodies of BodySize bytes and writes its port into
// the folder ("port"); raises std::runtime_error when it cannot listen.
void BenchStartHTTPServer(const std::string& Folder, std::int64_t BodySize);
// The URL of Path on the server whose port the folder holds.
std::string BenchHTTPServerURL(const std::string& Folder, const std::string& Path);
// The byte at Offset of every body.
char BenchHTTPBodyByte(std::int64_t Offset);
