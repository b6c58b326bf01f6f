#pragma once
// Shared libraries that only some requests need (downloads, the desktop
// keyring, the login manager) are opened at their first use rather than by
// the dynamic loader at every start of the program: a short run that never
// needs them pays nothing for them.
//
// Each such library has a small typed table of the functions its users call,
// filled once, the first time it is asked for, from a function-local static
// (so the first use is thread-safe, and a failed load is tried again by the
// next use):
//
//   struct TFooApi { decltype(&::foo_open) foo_open; };
//   const TFooApi& FooApi()
//   {
//     static const TFooApi api = [] {
//       TFooApi a;
//       const TVtDynLib lib("libfoo.so.1");
//       VT_DYN_RESOLVE(lib, a, foo_open);
//       return a;
//     }();
//     return api;
//   }
//
// The headers still come from the library's development package, so the
// table's types are the library's own declarations.
//
// The libraries: libcurl and libssl (VtCurlApi), libcrypto (VtCryptoApi),
// libsecret with GLib (VtKeyring), libsystemd (VtPowerMgmt), libarchive
// (VtLibarchiveApi), libssh (VtSshApi) and uchardet (VtCodePage), each by
// versioned soname with RTLD_LAZY. Macros over their functions
// (curl_easy_setopt, OPENSSL_free, sk_X509_*, SECRET_ITEM, g_clear_object)
// are not used: they would link the library again. A shell test checks that
// the program's loader list holds none of these libraries.

#include <string>

class TVtDynLib {
public:
  // Opens the library by its versioned soname, searched as the dynamic
  // loader searches its dependencies. Raises EOSError naming the library when
  // it cannot be loaded. Libraries stay loaded for the life of the process,
  // so resolved functions never dangle.
  explicit TVtDynLib(const char* SoName);

  const char* SoName() const { return FSoName; }

  // The library's function Name (or one of the libraries it depends on);
  // raises EOSError naming the library and the function when it is missing.
  void* Symbol(const char* Name) const;

  template <class F>
  void Resolve(F*& Fn, const char* Name) const
  {
    Fn = reinterpret_cast<F*>(Symbol(Name));
  }

private:
  const char* FSoName;
  void* FHandle;
};

// Fills Table's member Name with Lib's function of the same name.
#define VT_DYN_RESOLVE(Lib, Table, Name) (Lib).Resolve((Table).Name, #Name)
// Fills Table's member Name with Lib's function Prefix followed by Name (a
// string literal): tables whose library makes some functions macros too
// (libcurl's curl_easy_setopt) name their members without the prefix.
#define VT_DYN_RESOLVE_PREFIX(Lib, Table, Prefix, Name) (Lib).Resolve((Table).Name, Prefix #Name)
