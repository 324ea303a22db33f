// The official MCP client (the TypeScript SDK pinned in package-lock.json)
// driving corvel-mcp over standard input and output for tst_mcp: it
// connects (initialize), lists the tools and calls the ones named in the
// plan, and prints one JSON object a line for the test to check.
//   node mcp-client.mjs '{"command": "...", "args": [], "calls": [{"name": "...", "arguments": {}}]}'
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const plan = JSON.parse(process.argv[2]);
const print = (value) => process.stdout.write(JSON.stringify(value) + "\n");
const transport = new StdioClientTransport({
  command: plan.command,
  args: plan.args ?? [],
  env: process.env,
  stderr: "inherit",
});
const client = new Client({ name: "corvel-mcp-test", version: "1.0.0" });
try {
  await client.connect(transport);
} catch (error) {
  print({ connectError: String(error?.message ?? error) });
  await transport.close().catch(() => {});
  process.exit(0);
}
print({ server: client.getServerVersion(), capabilities: client.getServerCapabilities() });
const { tools } = await client.listTools();
print({ tools: tools.map((tool) => tool.name) });
for (const call of plan.calls ?? []) {
  try {
    const result = await client.callTool({ name: call.name, arguments: call.arguments ?? {} }, undefined, {
      timeout: 600000,
    });
    print({ call: call.name, isError: result.isError === true, text: result.content?.[0]?.text ?? "",
            structured: result.structuredContent ?? null });
  } catch (error) {
    print({ call: call.name, rpcError: String(error?.message ?? error) });
  }
}
await client.close();
