// Portable elementary functions (see pmath.h). Each function reduces its
// argument exactly, evaluates a short power series on the small remainder,
// and carries the intermediate result as an unevaluated sum hi + lo of two
// doubles (about 100 bits), so that the only sizable error is the final
// rounding of hi + lo to one double. The tables and series coefficients
// are written by tools/gen_pmath_cases.py --tables.
#include "support/pmath.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "support/lanes.h"
#include "support/pmath_kernels.h"
#include "support/wide_lanes.h"

// 2^(j/128) as hi + lo, j = 0..127.
const HiLoOf<double> kExp2Table[128] = {
    {0x1.0000000000000p+0, 0x0p+0},
    {0x1.0163da9fb3335p+0, 0x1.b61299ab8cdb7p-54},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.04315e86e7f85p+0, -0x1.0a31c1977c96ep-54},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0706b29ddf6dep+0, -0x1.c91dfe2b13c27p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.09e3ecac6f383p+0, 0x1.1487818316136p-54},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0cc922b7247f7p+0, 0x1.01edc16e24f71p-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.0fb66affed31bp+0, -0x1.b9bedc44ebd7bp-57},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.12abdc06c31ccp+0, -0x1.1b514b36ca5c7p-58},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.15a98c8a58e51p+0, 0x1.2406ab9eeab0ap-55},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.18af9388c8deap+0, -0x1.11023d1970f6cp-54},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1bbe084045cd4p+0, -0x1.95386352ef607p-54},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.1ed5022fcd91dp+0, -0x1.1df98027bb78cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.21f49917ddc96p+0, 0x1.2a97e9494a5eep-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.251ce4fb2a63fp+0, 0x1.ac155bef4f4a4p-55},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.284dfe1f56381p+0, -0x1.a4c3a8c3f0d7ep-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2b87fd0dad990p+0, -0x1.10adcd6381aa4p-59},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.2ecafa93e2f56p+0, 0x1.1ca0f45d52383p-56},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.32170fc4cd831p+0, 0x1.a9ce78e18047cp-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.356c55f929ff1p+0, -0x1.b5cee5c4e4628p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.38cae6d05d866p+0, -0x1.e958d3c9904bdp-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3c32dc313a8e5p+0, -0x1.efff8375d29c3p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.3fa4504ac801cp+0, -0x1.7d023f956f9f3p-54},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.431f5d950a897p+0, -0x1.1c7dde35f7999p-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.46a41ed1d0057p+0, 0x1.c944bd1648a76p-54},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4a32af0d7d3dep+0, 0x1.9cb62f3d1be56p-54},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4dcb299fddd0dp+0, 0x1.8ecdbbc6a7833p-54},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.516daa2cf6642p+0, -0x1.f768569bd93efp-55},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.551a4ca5d920fp+0, -0x1.d689cefede59bp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.58d12d497c7fdp+0, 0x1.295e15b9a1de8p-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5c9268a5946b7p+0, 0x1.c4b1b816986a2p-60},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.605e1b976dc09p+0, -0x1.3e2429b56de47p-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6434634ccc320p+0, -0x1.c483c759d8933p-55},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.68155d44ca973p+0, 0x1.038ae44f73e65p-57},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6c012750bdabfp+0, -0x1.2895667ff0b0dp-56},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.6ff7df9519484p+0, -0x1.83c0f25860ef6p-55},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.73f9a48a58174p+0, -0x1.0a8d96c65d53cp-54},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.780694fde5d3fp+0, 0x1.866b80a02162dp-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7c1ed0130c132p+0, 0x1.f124cd1164dd6p-54},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.80427543e1a12p+0, -0x1.27c86626d972bp-54},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8471a4623c7adp+0, -0x1.8d684a341cdfbp-55},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.88ac7d98a6699p+0, 0x1.994c2f37cb53ap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8cf3216b5448cp+0, -0x1.0d55e32e9e3aap-56},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.9145b0b91ffc6p+0, -0x1.dd6792e582524p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.95a44cbc8520fp+0, -0x1.64b7c96a5f039p-56},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9a0f170ca07bap+0, -0x1.173bd91cee632p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.9e86319e32323p+0, 0x1.824ca78e64c6ep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a309bec4a2d33p+0, 0x1.6305c7ddc36abp-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a799e1330b358p+0, 0x1.bcb7ecac563c7p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ac36bbfd3f37ap+0, -0x1.f9234cae76cd0p-55},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b0e07298db666p+0, -0x1.bdef54c80e425p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b59728de5593ap+0, -0x1.c71dfbbba6de3p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.ba5b030a1064ap+0, -0x1.efcd30e54292ep-54},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.bf2c25bd71e09p+0, -0x1.efdca3f6b9c73p-54},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c40ab5fffd07ap+0, 0x1.b4537e083c60ap-54},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.c8f6d9406e7b5p+0, 0x1.1acbc48805c44p-56},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.cdf0b555dc3fap+0, -0x1.dd83b53829d72p-55},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d2f87080d89f2p+0, -0x1.d487b719d8578p-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.d80e316c98398p+0, -0x1.11ec18beddfe8p-54},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dd321f301b460p+0, 0x1.2da5778f018c3p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e264614f5a129p+0, -0x1.7b627817a1496p-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.e7a51fbc74c83p+0, 0x1.2d522ca0c8de2p-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.ecf482d8e67f1p+0, -0x1.c93f3b411ad8cp-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f252b376bba97p+0, 0x1.3a1a5bf0d8e43p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.f7bfdad9cbe14p+0, -0x1.dbb12d006350ap-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
    {0x1.fd3c22b8f71f1p+0, 0x1.2eb74966579e7p-57},
};

namespace {

using HiLo = HiLoOf<double>;

// A point of the logarithm's table: r ~ 1/m to 12 bits and -ln r = hi + lo.
struct LogPoint {
  double r;
  double hi;
  double lo;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kMantissaBits = (uint64_t{1} << 52) - 1;

constexpr double kLn2Hi = 0x1.62e42fefa3800p-1;  // ln 2 to 42 bits
constexpr double kLn2Lo = 0x1.ef35793c76730p-45;  // ln 2 - kLn2Hi
constexpr double kInvLn10Hi = 0x1.bcb7b1526e50ep-2;  // 1 / ln 10
constexpr double kInvLn10Lo = 0x1.95355baaafad3p-57;  // 1 / ln 10 - kInvLn10Hi
constexpr double kPiHi = 0x1.921fb54442d18p+1;  // pi rounded
constexpr double kPiLo = 0x1.1a62633145c07p-53;  // pi - kPiHi
constexpr double kHalfPiHi = 0x1.921fb54442d18p+0;  // pi / 2 rounded
constexpr double kHalfPiLo = 0x1.1a62633145c07p-54;  // pi / 2 - kHalfPiHi
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;  // pi / 4 rounded
constexpr double kThreeQuarterPi = 0x1.2d97c7f3321d2p+1;  // 3 pi / 4 rounded

// (-1)^(n+1)/n for n = 3..10
constexpr double kLogCoef[8] = {
    0x1.5555555555555p-2,  // 1/3
    -0x1.0000000000000p-2,  // -1/4
    0x1.999999999999ap-3,  // 1/5
    -0x1.5555555555555p-3,  // -1/6
    0x1.2492492492492p-3,  // 1/7
    -0x1.0000000000000p-3,  // -1/8
    0x1.c71c71c71c71cp-4,  // 1/9
    -0x1.999999999999ap-4,  // -1/10
};
// (-1)^n/(2n+1) for n = 1..4
constexpr double kAtanCoef[4] = {
    -0x1.5555555555555p-2,  // -1/3
    0x1.999999999999ap-3,  // 1/5
    -0x1.2492492492492p-3,  // -1/7
    0x1.c71c71c71c71cp-4,  // 1/9
};
// tanh series: coefficients of x^3, x^5, ..., x^13
constexpr double kTanhCoef[6] = {
    -0x1.5555555555555p-2,  // -1/3
    0x1.1111111111111p-3,  // 2/15
    -0x1.ba1ba1ba1ba1cp-5,  // -17/315
    0x1.664f4882c10fap-6,  // 62/2835
    -0x1.226e355e6c23dp-7,  // -1382/155925
    0x1.d6d3d0e157de0p-9,  // 21844/6081075
};


// For m near j/128, j = 91..181: r ~ 128/j to 12 bits, and -ln r as hi + lo.
constexpr LogPoint kLogTable[91] = {
    {0x1.6820000000000p+0, -0x1.5d76dd9a778d0p-2, -0x1.279b3b76168b3p-57},  // j = 91
    {0x1.6420000000000p+0, -0x1.5206dfd186716p-2, -0x1.9fa51e79aff41p-57},  // j = 92
    {0x1.6060000000000p+0, -0x1.472fdbe4fd3f2p-2, -0x1.b2629fc10f5b7p-56},  // j = 93
    {0x1.5ca0000000000p+0, -0x1.3c3b2736b3f61p-2, 0x1.747a74f77e325p-57},  // j = 94
    {0x1.58e0000000000p+0, -0x1.31281d5f10fa4p-2, -0x1.ef195748543f8p-56},  // j = 95
    {0x1.5560000000000p+0, -0x1.26b620935063cp-2, -0x1.1767e2e6f25cep-57},  // j = 96
    {0x1.51e0000000000p+0, -0x1.1c2895218f2c0p-2, 0x1.ed37f8d4b1345p-58},  // j = 97
    {0x1.4e60000000000p+0, -0x1.117ee81dfe4c4p-2, 0x1.10eba2e6869b7p-57},  // j = 98
    {0x1.4b00000000000p+0, -0x1.071b85fcd590dp-2, -0x1.d1707f97bde80p-58},  // j = 99
    {0x1.47a0000000000p+0, -0x1.f939c4e72d59dp-3, -0x1.e500ec33c030bp-63},  // j = 100
    {0x1.4460000000000p+0, -0x1.e4ceeda61dda6p-3, -0x1.a0e33f47845a2p-57},  // j = 101
    {0x1.4140000000000p+0, -0x1.d0fb7f2255e51p-3, 0x1.4ac818ceca4c4p-57},  // j = 102
    {0x1.3e20000000000p+0, -0x1.bcf6736f7d6c7p-3, -0x1.76b0a6e1c43a2p-60},  // j = 103
    {0x1.3b20000000000p+0, -0x1.a98ed238b8089p-3, -0x1.bfed1ee6b0199p-58},  // j = 104
    {0x1.3820000000000p+0, -0x1.95f7ac2b3b4f5p-3, -0x1.442f000de8626p-59},  // j = 105
    {0x1.3520000000000p+0, -0x1.8230164c1a332p-3, 0x1.14bad17a5bddbp-57},  // j = 106
    {0x1.3240000000000p+0, -0x1.6f0d28ae56b4cp-3, 0x1.906d99184b992p-57},  // j = 107
    {0x1.2f60000000000p+0, -0x1.5bbc05f140486p-3, -0x1.258abb468d482p-58},  // j = 108
    {0x1.2ca0000000000p+0, -0x1.4915d832fb562p-3, 0x1.dc00d79ec3456p-57},  // j = 109
    {0x1.29e0000000000p+0, -0x1.3643cad0588f1p-3, 0x1.c37b3480acbdbp-58},  // j = 110
    {0x1.2740000000000p+0, -0x1.2423113ba50e3p-3, 0x1.e3ba766fc9a72p-66},  // j = 111
    {0x1.24a0000000000p+0, -0x1.11d8e5e290472p-3, 0x1.05ad155aa5374p-57},  // j = 112
    {0x1.2200000000000p+0, -0x1.fec9131dbeabbp-4, 0x1.5746b9981b36cp-58},  // j = 113
    {0x1.1f80000000000p+0, -0x1.db5270187d927p-4, -0x1.e15ab8607d2acp-58},  // j = 114
    {0x1.1d00000000000p+0, -0x1.b78c82bb0eda1p-4, -0x1.0878cf0327e21p-61},  // j = 115
    {0x1.1a80000000000p+0, -0x1.9375e55595edep-4, 0x1.e463f9e4dd920p-59},  // j = 116
    {0x1.1820000000000p+0, -0x1.70e12b325c82ap-4, 0x1.e4d51d665d0f7p-58},  // j = 117
    {0x1.15c0000000000p+0, -0x1.4e01108a35ae6p-4, 0x1.81069d28db75bp-59},  // j = 118
    {0x1.1360000000000p+0, -0x1.2ad449eff2316p-4, 0x1.d72f82dc39ca0p-59},  // j = 119
    {0x1.1120000000000p+0, -0x1.0939853a1cc8cp-4, 0x1.3c34f846e1c9fp-58},  // j = 120
    {0x1.0ec0000000000p+0, -0x1.cae72fb95c20bp-5, 0x1.f9012d8df3f0ep-59},  // j = 121
    {0x1.0ca0000000000p+0, -0x1.8a5a9cc614ca4p-5, 0x1.4800c074d0c95p-59},  // j = 122
    {0x1.0a60000000000p+0, -0x1.4572e981cad90p-5, 0x1.5064c828a904cp-60},  // j = 123
    {0x1.0840000000000p+0, -0x1.03d5d85e73eefp-5, -0x1.2c1da539d60edp-61},  // j = 124
    {0x1.0620000000000p+0, -0x1.83624fba83bd7p-6, -0x1.c96b4004622b7p-61},  // j = 125
    {0x1.0420000000000p+0, -0x1.05e547826bc91p-6, 0x1.e21f5e1f7e49ep-60},  // j = 126
    {0x1.0200000000000p+0, -0x1.fe02a6b106789p-8, 0x1.e44b7e3711ebfp-67},  // j = 127
    {0x1.0000000000000p+0, 0x0p+0, 0x0p+0},  // j = 128
    {0x1.fc00000000000p-1, 0x1.010157588de71p-7, 0x1.46662d417ced0p-62},  // j = 129
    {0x1.f820000000000p-1, 0x1.fbea8b13c03d9p-7, 0x1.27b17e4e134e1p-62},  // j = 130
    {0x1.f440000000000p-1, 0x1.7c61b1cf5dee0p-6, 0x1.b83db2ddc8012p-60},  // j = 131
    {0x1.f080000000000p-1, 0x1.f7a9b16782856p-6, -0x1.36c720c147756p-60},  // j = 132
    {0x1.ecc0000000000p-1, 0x1.39f07ba0ebd62p-5, 0x1.4eb2172bbbf58p-59},  // j = 133
    {0x1.e920000000000p-1, 0x1.766d923c20ff8p-5, 0x1.505e384982ab6p-59},  // j = 134
    {0x1.e580000000000p-1, 0x1.b35dd9b58baadp-5, -0x1.6526154e379dfp-61},  // j = 135
    {0x1.e1e0000000000p-1, 0x1.f0c30c1116351p-5, 0x1.94ee90500a333p-62},  // j = 136
    {0x1.de60000000000p-1, 0x1.163d6ef957a03p-4, 0x1.3f1c9c64537c0p-60},  // j = 137
    {0x1.dae0000000000p-1, 0x1.345179b63dd42p-4, 0x1.e9b0a868391a8p-63},  // j = 138
    {0x1.d780000000000p-1, 0x1.518874226130ap-4, 0x1.d96258b3d8a8fp-60},  // j = 139
    {0x1.d420000000000p-1, 0x1.6ef528c056a2cp-4, -0x1.8b5d9f2b77346p-58},  // j = 140
    {0x1.d0c0000000000p-1, 0x1.8c985e9b9ec84p-4, -0x1.bbf21801ae8cbp-59},  // j = 141
    {0x1.cd80000000000p-1, 0x1.a956d3ecade63p-4, 0x1.e5300b12bd55ep-58},  // j = 142
    {0x1.ca40000000000p-1, 0x1.c6494a2e418a6p-4, -0x1.754df3b1a5d90p-60},  // j = 143
    {0x1.c720000000000p-1, 0x1.e2507702af03bp-4, 0x1.0cff5bbb6e609p-58},  // j = 144
    {0x1.c400000000000p-1, 0x1.fe89139dbd566p-4, -0x1.ac9f4215f9393p-58},  // j = 145
    {0x1.c0e0000000000p-1, 0x1.0d79e7cd48e5ap-3, 0x1.1423c24f1d3c1p-59},  // j = 146
    {0x1.bde0000000000p-1, 0x1.1b35ae3b81dbfp-3, -0x1.173b00b54eb3bp-57},  // j = 147
    {0x1.bac0000000000p-1, 0x1.299d30c606ea7p-3, -0x1.ff0c47ee4eafbp-57},  // j = 148
    {0x1.b7e0000000000p-1, 0x1.36f4c27577593p-3, 0x1.d97c5ab133ffep-60},  // j = 149
    {0x1.b4e0000000000p-1, 0x1.44f8b726f8efbp-3, 0x1.4886573767e0fp-57},  // j = 150
    {0x1.b200000000000p-1, 0x1.527e5e4a1b58dp-3, -0x1.71a9682395bfdp-61},  // j = 151
    {0x1.af20000000000p-1, 0x1.601b076e7a8a9p-3, 0x1.afa9bf91ca867p-57},  // j = 152
    {0x1.ac60000000000p-1, 0x1.6d35fee52b83bp-3, 0x1.814b09b1e0a37p-57},  // j = 153
    {0x1.a980000000000p-1, 0x1.7b0091651528cp-3, 0x1.4069f303518c8p-57},  // j = 154
    {0x1.a6e0000000000p-1, 0x1.87ad07c493478p-3, 0x1.5878f399ec494p-57},  // j = 155
    {0x1.a420000000000p-1, 0x1.9509aa0044f8fp-3, 0x1.9d6d34d717c19p-58},  // j = 156
    {0x1.a160000000000p-1, 0x1.a27cc30640ecbp-3, -0x1.6d39b16890a9ep-57},  // j = 157
    {0x1.9ec0000000000p-1, 0x1.af6895610dbaep-3, -0x1.445fbd49bb184p-60},  // j = 158
    {0x1.9c20000000000p-1, 0x1.bc69684aee63ep-3, -0x1.2a2ebe0642956p-57},  // j = 159
    {0x1.99a0000000000p-1, 0x1.c8df7cb9a8f77p-3, 0x1.0bd63879b9fb6p-58},  // j = 160
    {0x1.9700000000000p-1, 0x1.d60a17f903515p-3, -0x1.c0df841a71b7ap-57},  // j = 161
    {0x1.9480000000000p-1, 0x1.e2a877a6b2c12p-3, -0x1.fa21e3df99430p-58},  // j = 162
    {0x1.9200000000000p-1, 0x1.ef5ade4dcffe6p-3, -0x1.08ab2ddc708a0p-58},  // j = 163
    {0x1.8fa0000000000p-1, 0x1.fb7d86eee3b90p-3, -0x1.8736e025ebdaep-59},  // j = 164
    {0x1.8d40000000000p-1, 0x1.03d95a1d67686p-2, -0x1.dfc3727bdcd30p-58},  // j = 165
    {0x1.8ac0000000000p-1, 0x1.0a504e97bb40cp-2, 0x1.29ccd218877e5p-57},  // j = 166
    {0x1.8860000000000p-1, 0x1.107e404ab0f81p-2, 0x1.b79f71540978ap-58},  // j = 167
    {0x1.8620000000000p-1, 0x1.1661caecb9ba4p-2, -0x1.fff9fc4aba901p-56},  // j = 168
    {0x1.83c0000000000p-1, 0x1.1ca28c64bae54p-2, -0x1.3e10bd559adb8p-56},  // j = 169
    {0x1.8180000000000p-1, 0x1.22981fbef797bp-2, -0x1.0b04ac06cebe0p-59},  // j = 170
    {0x1.7f40000000000p-1, 0x1.2896a13e086a4p-2, -0x1.2fd81e96ad9cfp-56},  // j = 171
    {0x1.7d00000000000p-1, 0x1.2e9e2bce12286p-2, 0x1.8251a3b83d97ap-62},  // j = 172
    {0x1.7ae0000000000p-1, 0x1.34585a594b8adp-2, -0x1.9bf230f410fddp-56},  // j = 173
    {0x1.78a0000000000p-1, 0x1.3a71c56bb48c6p-2, 0x1.1bed6a2120b29p-57},  // j = 174
    {0x1.7680000000000p-1, 0x1.403d086cea79cp-2, -0x1.0a8bb78cf7cdap-56},  // j = 175
    {0x1.7460000000000p-1, 0x1.4610bc29c5e18p-2, -0x1.64f9886472e95p-57},  // j = 176
    {0x1.7240000000000p-1, 0x1.4becf95d97913p-2, 0x1.89bffb8b1f5d2p-57},  // j = 177
    {0x1.7020000000000p-1, 0x1.51d1d9310456cp-2, 0x1.f5441b391c5d0p-57},  // j = 178
    {0x1.6e20000000000p-1, 0x1.5765f1749da6bp-2, 0x1.a4d83e4faa5b5p-57},  // j = 179
    {0x1.6c20000000000p-1, 0x1.5d01dc49ff2e8p-2, 0x1.5719f4bda516fp-58},  // j = 180
    {0x1.6a20000000000p-1, 0x1.62a5afc06121fp-2, -0x1.5aea088066ca7p-56},  // j = 181
};
// largest |m r - 1|: 0.0055980682373046875 (2^-7.48)

// atan(k/64) as hi + lo, k = 0..64.
constexpr HiLo kAtanTable[65] = {
    {0x0p+0, 0x0p+0},
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61},
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59},
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56},
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
    {0x1.614840309cfe2p-2, -0x1.a725715711f00p-56},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56},
    {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56},
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55},
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57},
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},
    {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// ---------------------------------------------------------------- exact steps

inline uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
inline double from_bits(uint64_t b) { return std::bit_cast<double>(b); }
inline bool sign_of(double x) { return (bits_of(x) & kSignBit) != 0; }
inline double abs_of(double x) { return from_bits(bits_of(x) & ~kSignBit); }

// 2^k for -1022 <= k <= 1023, built from its bits.
inline double pow2(int32_t k) { return from_bits(static_cast<uint64_t>(k + 1023) << 52); }

// s + e == a + b exactly (Knuth).
inline HiLo two_sum(double a, double b) {
  const double s = a + b;
  const double bv = s - a;
  const double av = s - bv;
  return {s, (a - av) + (b - bv)};
}

// p + e == a * b exactly (two_prod of pmath_kernels.h, splitter 2^27 + 1).
inline HiLo two_prod(double a, double b) { return two_prod(a, b, kExpConstants.splitter); }

// (hi + lo) * 2^k rounded once to a double, for hi = fl(hi + lo) with
// 1/2 <= |hi| < 4. A normal result is hi * 2^k (exact scaling of the
// rounded hi); +-inf when it overflows. A result in the denormal range is
// rounded at its own, coarser, last place: in units of 2^-1074 the value is
// a + b, a rounding tie of their rounded sum is settled by the sign of the
// sum's error.
double scale_round(double hi, double lo, int32_t k) {
  if (k >= -1021) {
    if (k <= 1021) return hi * pow2(k);
    if (k > 1100) k = 1100;
    return (hi * pow2(k - 1000)) * 0x1p1000;
  }
  if (k < -1080) return hi * 0.0;  // below 2^-1078: rounds to a signed zero
  const double unit = pow2(k + 1074);
  const HiLo s = fast_two_sum(hi * unit, lo * unit);
  double r = s.hi * 0x1p-1074;  // rounds s.hi to an integer, ties to even
  const double d = s.hi - (r * 0x1p1000) * 0x1p74;
  if (d == 0.5 && s.lo > 0.0) r += 0x1p-1074;
  if (d == -0.5 && s.lo < 0.0) r -= 0x1p-1074;
  return r;
}

// A positive finite x as m * 2^e with m in [1, 2), denormals included.
inline double mantissa_exponent(double x, int32_t* e) {
  uint64_t b = bits_of(x);
  int32_t bias = 1023;
  if ((b >> 52) == 0) {
    b = bits_of(x * 0x1p54);
    bias += 54;
  }
  *e = static_cast<int32_t>(b >> 52) - bias;
  return from_bits((b & kMantissaBits) | (uint64_t{1023} << 52));
}

// ---------------------------------------------------------------- exp

struct ExpParts {
  int32_t k;
  double hi;
  double lo;
};


// e^(zh + zl) = 2^k * (hi + lo) with hi + lo in [0.99, 2.01], relative
// error below 2^-68; |zh| <= 746, |zl| <= 2^-40.
ExpParts exp_core(double zh, double zl) {
  const double nd = exp_steps(zh, kExpConstants);
  const int32_t n = static_cast<int32_t>(nd);
  const HiLo t = kExp2Table[n & 127];
  const HiLo e = exp_kernel(zh, zl, nd, t.hi, t.lo, kExpConstants);
  return {n >> 7, e.hi, e.lo};  // (n - j) / 128, exactly
}

#ifdef KELVOR_HAVE_LANES
// pm_exp of v[i], v[i + 1], ... two at a time, for the pairs that fit in n;
// returns the index after the last pair.
int32_t exp_pairs(double* v, int32_t i, int32_t n) {
  // Two arguments at a time while both are numbers with |x| <= 707, so that
  // both results are normal and their scaling is one exact multiplication
  // (the first case of scale_round); any other pair goes through pm_exp.
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(~kSignBit)));
  auto opaque = lanes_kept;
  const ExpConstants<double>& k = kExpConstants;
  const ExpConstants<Lanes> c = {
      opaque(k.inv_step), opaque(k.shift), opaque(k.step_hi), opaque(k.step_lo),
      {opaque(k.coef[0]), opaque(k.coef[1]), opaque(k.coef[2]), opaque(k.coef[3]),
       opaque(k.coef[4])},
      opaque(k.splitter)};
  // bits(1.5 * 2^52) - 1023 * 128: taken from the bits of t, it leaves
  // nd + 1023 * 128.
  __m128i scale_base = _mm_set1_epi64x(static_cast<int64_t>(bits_of(0x1.8p52)) - 1023 * 128);
  __asm__("" : "+x"(scale_base));
  for (; i + 2 <= n; i += 2) {
    const __m128d x = _mm_loadu_pd(v + i);
    const __m128d inside = _mm_cmple_pd(_mm_and_pd(x, magnitude), _mm_set1_pd(707.0));
    if (_mm_movemask_pd(inside) != 3) {
      v[i] = pm_exp(v[i]);
      v[i + 1] = pm_exp(v[i + 1]);
      continue;
    }
    const Lanes zh(x);
    // nd = exp_steps(zh), the same two steps, keeping the sum t: for
    // |nd| < 2^51 its bits are those of 1.5 * 2^52 plus the integer nd, so
    // they give nd's table index (its low bits) and, with nd + 1023 * 128
    // >= 0 here, the scale 2^k = 2^(floor(nd / 128)) by integer shifts.
    const Lanes t = zh * c.inv_step + c.shift;
    const Lanes nd = t - c.shift;
    const __m128i tb = _mm_castpd_si128(t.v);
    const int32_t n0 = _mm_cvtsi128_si32(tb);
    const int32_t n1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(tb, 2));
    const HiLo& t0 = kExp2Table[n0 & 127];
    const HiLo& t1 = kExp2Table[n1 & 127];
    const HiLoOf<Lanes> e = exp_kernel(zh, Lanes(0.0), nd, Lanes::pair(t0.hi, t1.hi),
                                       Lanes::pair(t0.lo, t1.lo), c);
    const __m128i biased = _mm_sub_epi64(tb, scale_base);
    const Lanes scale(_mm_castsi128_pd(_mm_slli_epi64(_mm_srli_epi64(biased, 7), 52)));
    (e.hi * scale).store(v + i);
  }
  return i;
}
#endif

// ---------------------------------------------------------------- log

// ln x = hi + lo for finite x > 0, relative error below 2^-68.
//
// x = 2^e m with m in [sqrt(1/2), sqrt 2]; j = round(128 m) picks r ~ 1/m
// (12 bits) from the table, so that u = m r - 1 is small (|u| < 2^-7.4)
// and exact as a pair: m is split into a 21-bit head and a 32-bit tail,
// each of whose products with r is exact. Then
//   ln x = e ln 2 - ln r + ln(1 + u),
//   ln(1 + u) = u - u^2/2 + u^3/3 - ... - u^10/10 (next term below 2^-74 u),
// with u - u^2/2 carried exactly and the rest in one double. Near 1 the
// table's r is 1 and u = m - 1 exactly, so no cancellation can occur.
HiLo log_core(double x) {
  int32_t e;
  double m = mantissa_exponent(x, &e);
  if (m > 0x1.6a09e667f3bcdp+0) {  // sqrt 2 rounded
    m *= 0.5;
    e += 1;
  }
  const int32_t j = static_cast<int32_t>(m * 128.0 + 0.5);  // 91..181
  const LogPoint& point = kLogTable[j - 91];
  const double mh = from_bits(bits_of(m) & ~uint64_t{0xFFFFFFFF});
  const double ml = m - mh;
  const HiLo u = two_sum(mh * point.r - 1.0, ml * point.r);
  const HiLo sq = two_prod(u.hi, u.hi);
  const double h = 0.5 * sq.hi;
  const double h_lo = 0.5 * sq.lo + u.hi * u.lo;
  const double v = u.hi;
  const double series =
      v * v * v *
      (kLogCoef[0] +
       v * (kLogCoef[1] +
            v * (kLogCoef[2] +
                 v * (kLogCoef[3] +
                      v * (kLogCoef[4] + v * (kLogCoef[5] + v * (kLogCoef[6] + v * kLogCoef[7])))))));
  const HiLo a = fast_two_sum(u.hi, -h);
  const HiLo b = two_sum(point.hi, a.hi);
  const double ed = static_cast<double>(e);
  const HiLo c = two_sum(ed * kLn2Hi, b.hi);  // ed * kLn2Hi is exact: |e| < 2^11
  const double lo =
      c.lo + b.lo + a.lo + ((u.lo - h_lo) + series) + point.lo + ed * kLn2Lo;
  return fast_two_sum(c.hi, lo);
}

// ---------------------------------------------------------------- atan

// atan(th + tl) = hi + lo for 0 <= th <= 1, |tl| <= ulp(th), th = 0 or
// th >= 2^-62.
//
// c = k/64 is the table point nearest th; atan(t) = atan(c) + atan(u) with
// u = (t - c) / (1 + t c), |u| <= 2^-7, computed as a pair: t - c is exact
// (Sterbenz), 1 + t c and the quotient are carried with their errors.
// atan(u) = u - u^3/3 + ... + u^9/9 (next term below 2^-73 u).
HiLo atan_core(double th, double tl) {
  const int32_t k = static_cast<int32_t>(th * 64.0 + 0.5);
  const double c = k * (1.0 / 64.0);
  const HiLo num = two_sum(th - c, tl);
  const HiLo p = two_prod(th, c);
  HiLo den = fast_two_sum(1.0, p.hi);
  den = fast_two_sum(den.hi, den.lo + p.lo + tl * c);
  const double uh = num.hi / den.hi;
  const HiLo back = two_prod(uh, den.hi);
  const double ul = ((((num.hi - back.hi) - back.lo) + num.lo) - uh * den.lo) / den.hi;
  const double z = uh * uh;
  const double series =
      uh * z * (kAtanCoef[0] + z * (kAtanCoef[1] + z * (kAtanCoef[2] + z * kAtanCoef[3])));
  const HiLo& point = kAtanTable[k];
  const HiLo s = two_sum(point.hi, uh);
  return fast_two_sum(s.hi, s.lo + point.lo + ul + series);
}

// ch + cl - (th + tl), and ch + cl + (th + tl), rounded.
inline double dd_sub(double ch, double cl, HiLo t) {
  const HiLo s = two_sum(ch, -t.hi);
  return s.hi + ((s.lo + cl) - t.lo);
}
inline double dd_add(double ch, double cl, HiLo t) {
  const HiLo s = two_sum(ch, t.hi);
  return s.hi + ((s.lo + cl) + t.lo);
}

// atan2 for finite a = |y| > 0, b = |x| > 0, before the sign of y.
double atan2_finite(double a, double b, bool x_negative) {
  const bool swapped = a > b;  // then the angle is pi/2 - atan(b/a)
  const double num = swapped ? b : a;
  const double den = swapped ? a : b;
  // num/den = (qh + ql) 2^d, qh in (1/2, 2), from mantissas so that nothing
  // underflows however far apart the exponents are.
  int32_t en, ed;
  const double mn = mantissa_exponent(num, &en);
  const double md = mantissa_exponent(den, &ed);
  const int32_t d = en - ed;
  const double qh = mn / md;
  const HiLo back = two_prod(qh, md);
  const double ql = ((mn - back.hi) - back.lo) / md;
  HiLo theta;
  if (d >= -60) {
    const double scale = pow2(d);
    theta = atan_core(qh * scale, ql * scale);
  } else {
    // q < 2^-59: atan q = q (1 - q^2/3 + ...) where q^2/3 < 2^-119.5 is far
    // below any nonzero ql (>= 2^-106); only its sign can matter, to break an
    // exact rounding tie of q, so a fixed 2^-120 stands for it.
    theta = {scale_round(qh, ql - qh * 0x1p-120, d), 0.0};
  }
  if (!x_negative) return swapped ? dd_sub(kHalfPiHi, kHalfPiLo, theta) : theta.hi;
  return swapped ? dd_add(kHalfPiHi, kHalfPiLo, theta) : dd_sub(kPiHi, kPiLo, theta);
}

// 0: not an integer, 1: an odd integer, 2: an even integer (y finite).
int int_kind(double y) {
  const uint64_t b = bits_of(y) & ~kSignBit;
  const int32_t ex = static_cast<int32_t>(b >> 52) - 1023;
  if (ex < 0) return b == 0 ? 2 : 0;
  if (ex > 52) return 2;
  const uint64_t mant = (b & kMantissaBits) | (uint64_t{1} << 52);
  const int32_t frac_bits = 52 - ex;
  if ((mant & ((uint64_t{1} << frac_bits) - 1)) != 0) return 0;
  return ((mant >> frac_bits) & 1) != 0 ? 1 : 2;
}

}  // namespace

double pm_exp(double x) {
  if (x != x) return x + x;
  if (x > 709.8) return kInf;  // e^709.8 > DBL_MAX
  if (x < -745.2) return 0.0;  // e^-745.2 < 2^-1075
  const ExpParts e = exp_core(x, 0.0);
  return scale_round(e.hi, e.lo, e.k);
}

void pm_exp_array(double* v, int32_t n) {
  int32_t i = 0;
#ifdef KELVOR_HAVE_WIDE_LANES
  // Four at a time where the processor has AVX2, the same steps per lane.
  if (n >= 4 && wide_lanes_enabled()) i = pm_exp_quads(v, n);
#endif
#ifdef KELVOR_HAVE_LANES
  if (i + 2 <= n) i = exp_pairs(v, i, n);
#endif
  for (; i < n; ++i) v[i] = pm_exp(v[i]);
}

double pm_log(double x) {
  if (x != x) return x + x;
  if (x == 0.0) return -kInf;
  if (x < 0.0) return kNaN;
  if (x == kInf) return x;
  return log_core(x).hi;
}

double pm_log10(double x) {
  if (x != x) return x + x;
  if (x == 0.0) return -kInf;
  if (x < 0.0) return kNaN;
  if (x == kInf) return x;
  const HiLo l = log_core(x);
  const HiLo p = two_prod(l.hi, kInvLn10Hi);
  return p.hi + (p.lo + l.hi * kInvLn10Lo + l.lo * kInvLn10Hi);
}

double pm_pow(double x, double y) {
  if (y == 0.0 || x == 1.0) return 1.0;
  if (x != x || y != y) return x + y;
  const double ax = abs_of(x);
  if (abs_of(y) == kInf) {
    if (ax == 1.0) return 1.0;
    return (ax > 1.0) == (y > 0.0) ? kInf : 0.0;
  }
  const int kind = int_kind(y);
  const bool negative = sign_of(x) && kind == 1;
  if (ax == 0.0 || ax == kInf) {
    // pow(+-0, y) is large for y < 0, pow(+-inf, y) for y > 0.
    const double r = ((ax == 0.0) == (y < 0.0)) ? kInf : 0.0;
    return negative ? -r : r;
  }
  if (sign_of(x) && kind == 0) return kNaN;
  // |x|^y = e^(y ln|x|) with y ln|x| carried as a pair. ln|x| != 0 here, so
  // |ln|x|| >= 2^-54 and any y that passes the range tests is below 2^64,
  // small enough for the exact product.
  const HiLo l = log_core(ax);
  const double z0 = y * l.hi;
  double r;
  if (z0 > 709.8) {
    r = kInf;
  } else if (z0 < -745.2) {
    r = 0.0;
  } else {
    const HiLo p = two_prod(y, l.hi);
    const HiLo z = fast_two_sum(p.hi, p.lo + y * l.lo);
    const ExpParts e = exp_core(z.hi, z.lo);
    r = scale_round(e.hi, e.lo, e.k);
  }
  return negative ? -r : r;
}

double pm_atan(double x) {
  if (x != x) return x + x;
  const double t = abs_of(x);
  double r;
  if (t <= 1.0) {
    r = atan_core(t, 0.0).hi;
  } else {
    // atan t = pi/2 - atan(1/t), 1/t as a pair (its tail is negligible,
    // and its exact product out of reach, beyond 2^60).
    const double qh = 1.0 / t;
    double ql = 0.0;
    if (t < 0x1p60) {
      const HiLo back = two_prod(qh, t);
      ql = ((1.0 - back.hi) - back.lo) / t;
    }
    r = dd_sub(kHalfPiHi, kHalfPiLo, atan_core(qh, ql));
  }
  return sign_of(x) ? -r : r;
}

double pm_tanh(double x) {
  if (x != x) return x + x;
  const double t = abs_of(x);
  double r;
  if (t >= 19.1) {
    r = 1.0;  // 1 - tanh t < 2^-54 from t = 19.07 on
  } else if (t < 0.0625) {
    // tanh t = t - t^3/3 + 2t^5/15 - ... up to t^13 (next term below 2^-65 t).
    const double z = t * t;
    r = t + t * z *
                (kTanhCoef[0] +
                 z * (kTanhCoef[1] +
                      z * (kTanhCoef[2] + z * (kTanhCoef[3] + z * (kTanhCoef[4] + z * kTanhCoef[5])))));
  } else {
    // tanh t = E / (E + 2) with E = e^(2t) - 1 >= 0.13 as a pair.
    const ExpParts e = exp_core(2.0 * t, 0.0);
    const double scale = pow2(e.k);  // 0 <= k <= 56
    const HiLo e1 = two_sum(e.hi * scale, -1.0);
    const HiLo em = fast_two_sum(e1.hi, e1.lo + e.lo * scale);
    const HiLo d1 = two_sum(em.hi, 2.0);
    const HiLo den = fast_two_sum(d1.hi, d1.lo + em.lo);
    const double qh = em.hi / den.hi;
    const HiLo back = two_prod(qh, den.hi);
    const double ql = ((((em.hi - back.hi) - back.lo) + em.lo) - qh * den.lo) / den.hi;
    r = qh + ql;
  }
  return sign_of(x) ? -r : r;
}

double pm_atan2(double y, double x) {
  if (x != x || y != y) return x + y;
  const double ay = abs_of(y);
  const double ax = abs_of(x);
  const bool x_negative = sign_of(x);
  double r;
  if (ay == 0.0) {
    r = x_negative ? kPiHi : 0.0;
  } else if (ax == 0.0) {
    r = kHalfPiHi;
  } else if (ax == kInf) {
    if (ay == kInf) {
      r = x_negative ? kThreeQuarterPi : kQuarterPi;
    } else {
      r = x_negative ? kPiHi : 0.0;
    }
  } else if (ay == kInf) {
    r = kHalfPiHi;
  } else {
    r = atan2_finite(ay, ax, x_negative);
  }
  return sign_of(y) ? -r : r;
}
