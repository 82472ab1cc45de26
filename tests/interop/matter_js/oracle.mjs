#!/usr/bin/env node
// A second independent reckoning of the device's commissioning data, by the
// Matter JavaScript packages pinned in package-lock.json beside this script:
// the onboarding codes come from their pairing-code codecs, w0, w1 and L from
// their SPAKE2+ passcode derivation, and the rest from the elliptic-curve
// primitives they export. Nothing here does the arithmetic itself; the one
// thing composed by hand is the verifier's 97-byte layout, w0 (32 bytes, big
// endian) followed by L, since the packages hand out w0 as a number and L
// as a point.
//
// Usage (the same questions as tests/support/matter_oracle.py):
//   oracle.mjs verifier PASSCODE SALT_HEX ITERATIONS  -> w0 hex, w1 hex, verifier hex (97 bytes)
//   oracle.mjs reduce HEX                             -> HEX mod n (32 bytes)
//   oracle.mjs mul SCALAR_HEX G                       -> (scalar mod n) x G (65 bytes)
//   oracle.mjs qr VID PID FLOW CAPS DISCRIMINATOR PASSCODE
//   oracle.mjs manual VID PID FLOW DISCRIMINATOR PASSCODE
//   oracle.mjs -                                      -> one question a line on standard input,
//                                                        one answer a line (the packages take
//                                                        most of a second to load)
// A question it cannot answer ends it with status 2 and a message.
import { webcrypto } from "node:crypto";
import { readFileSync } from "node:fs";

function fail(message) {
    process.stderr.write(`oracle.mjs: ${message}\n`);
    process.exit(2);
}

async function load(name) {
    try {
        return await import(name);
    } catch (error) {
        fail(`${name} is not installed here (${error?.code ?? error}): run \`make setup\`, which runs \`npm ci\` in this folder`);
    }
}

const { Bytes, Spake2p, StandardCrypto, ec } = await load("@matter/general");
const { CommissioningFlowType, ManualPairingCodeCodec, QrPairingCodeCodec } = await load("@matter/types/schema");

const N = ec.p256.CURVE.n;

function integer(text, name) {
    if (!/^(0x[0-9a-fA-F]+|[0-9]+)$/.test(text ?? "")) fail(`${name} must be an integer, not "${text}"`);
    return Number(text);
}

function hexBytes(text, name) {
    if (!/^([0-9a-fA-F]{2})*$/.test(text ?? "")) fail(`${name} must be hex, not "${text}"`);
    return Bytes.fromHex(text);
}

function scalarHex(value) {
    return Bytes.toHex(ec.numberToBytesBE(value, 32));
}

const FLOWS = [CommissioningFlowType.Standard, CommissioningFlowType.UserIntent, CommissioningFlowType.Custom];

function flow(text) {
    const value = integer(text, "FLOW");
    if (value >= FLOWS.length) fail(`FLOW must be 0, 1 or 2, not ${value}`);
    return FLOWS[value];
}

const commands = {
    async verifier(passcode, saltHex, iterations) {
        // Node 18 has no global Web Crypto; hand the packages Node's own.
        const crypto = new StandardCrypto(webcrypto.subtle);
        const pbkdf = { iterations: integer(iterations, "ITERATIONS"), salt: hexBytes(saltHex, "SALT_HEX") };
        const pin = integer(passcode, "PASSCODE");
        const { w0, w1 } = await Spake2p.computeW0W1(crypto, pbkdf, pin);
        const { w0: w0again, L } = await Spake2p.computeW0L(crypto, pbkdf, pin);
        if (w0again !== w0) fail("the packages' two derivations disagree on w0");
        return `${scalarHex(w0)} ${scalarHex(w1)} ${scalarHex(w0)}${Bytes.toHex(L)}`;
    },
    reduce(valueHex) {
        return scalarHex(ec.mod(ec.bytesToNumberBE(hexBytes(valueHex, "HEX")), N));
    },
    mul(scalar, point) {
        if (point !== "G") fail("only G is supported as the point");
        const k = ec.mod(ec.bytesToNumberBE(hexBytes(scalar, "SCALAR_HEX")), N);
        if (k === 0n) fail("the scalar is 0 mod n: no point");
        return Bytes.toHex(ec.p256.ProjectivePoint.BASE.multiply(k).toRawBytes(false));
    },
    qr(vid, pid, flowText, caps, discriminator, passcode) {
        return QrPairingCodeCodec.encode([
            {
                version: 0,
                vendorId: integer(vid, "VID"),
                productId: integer(pid, "PID"),
                flowType: flow(flowText),
                discoveryCapabilities: integer(caps, "CAPS"),
                discriminator: integer(discriminator, "DISCRIMINATOR"),
                passcode: integer(passcode, "PASSCODE"),
            },
        ]);
    },
    manual(vid, pid, flowText, discriminator, passcode) {
        // The long form, with vendor and product, for any flow but the standard one.
        const long = flow(flowText) !== CommissioningFlowType.Standard;
        return ManualPairingCodeCodec.encode({
            discriminator: integer(discriminator, "DISCRIMINATOR"),
            passcode: integer(passcode, "PASSCODE"),
            ...(long ? { vendorId: integer(vid, "VID"), productId: integer(pid, "PID") } : {}),
        });
    },
};

async function answer(question) {
    const [name, ...args] = question.trim().split(/\s+/);
    const command = commands[name];
    if (command === undefined) fail(`unknown command "${name ?? ""}" (verifier, reduce, mul, qr, manual)`);
    if (args.length !== command.length) fail(`${name} takes ${command.length} arguments, not ${args.length}`);
    try {
        return await command(...args);
    } catch (error) {
        fail(`${question}: ${error?.message ?? error}`);
    }
}

const argv = process.argv.slice(2);
const questions =
    argv.length === 1 && argv[0] === "-"
        ? readFileSync(0, "utf8").split("\n").filter(line => line.trim() !== "")
        : [argv.join(" ")];
const answers = [];
for (const question of questions) answers.push(await answer(question));
process.stdout.write(answers.map(a => `${a}\n`).join(""));
