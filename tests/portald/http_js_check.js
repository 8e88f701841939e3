// Checks the answer reader and the address helpers of the pages' http.js (path given as the
// argument) in Node.js: prints each failure and ends with status 1 when any case fails.
const fs = require('fs');
const vm = require('vm');
const sandbox = {window: {}};
vm.runInNewContext(fs.readFileSync(process.argv[2], 'utf8'), sandbox);
const KX9 = sandbox.window.KX9;
let failed = 0;
const same = (what, got, want) => {
    if (JSON.stringify(got) !== JSON.stringify(want)) {
        console.log(what + ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
        failed++;
    }
};
// Answers of /options, /values and /nubs as the handlers write them.
same('options', KX9.parseObjects('[\n{value:"0", text:"Off", selected:"false"}, {value:"1", text:"On", selected:"true"}\n];\n'),
     [{value: '0', text: 'Off', selected: 'false'}, {value: '1', text: 'On', selected: 'true'}]);
same('value', KX9.parseObjects('var param_val = { name:"System Name", value:"a;b" };\n'), [{name: 'System Name', value: 'a;b'}]);
same('escapes', KX9.parseObjects('[{description:"\\u003Cimg\\u003E \\"q\\" {x} \\\\ a\\nb"}];'),
     [{description: '<img> "q" {x} \\ a\nb'}]);
same('empty list', KX9.parseObjects('[\n];\n'), []);
same('cut answer', KX9.parseObjects('[{value:"1", text:"On'), []);
same('not an answer', KX9.parseObjects('<html>Illegal</html>'), []);
same('dotted', [KX9.dotted('3232235522'), KX9.dotted('-1062731774'), KX9.dotted('0')],
     ['192.168.0.2', '192.168.0.2', '0.0.0.0']);
same('IPv4 only', ['10.0.0.1', '256.1.1.1', 'example.com', '1.2.3', '1.2.3.4/x', '1.2.3.4" onclick="x']
     .map(KX9.isDottedIPv4), [true, false, false, false, false, false]);
process.exit(failed ? 1 : 0);
