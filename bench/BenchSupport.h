// What every benchmark against a peer program needs: running the peer with an
// argument list.
#pragma once

#include <string>
#include <vector>

// Runs Args[0] from PATH with Args as its arguments: stdin from /dev/null,
// stdout into *Output when given (else /dev/null), stderr to /dev/null. Env
// entries ("NAME=value") add to or replace this process's environment.
// Answers the exit status, or -1 when the program could not run.
int RunPeer(const std::vector<std::string>& Args, std::string* Output = nullptr,
            const std::vector<std::string>& Env = {});
